#include <cstdlib>
#include <string>
#include <system_error>

#include "lib/lib.hpp"
#include "paths/resolve.hpp"

namespace lib {

namespace {

// The folder of files installed with the launcher: <prefix>/lib/quorvan-launcher when the
// executable sits in a folder named "bin" and that folder exists, else the executable's own
// folder; none when the executable's path is unknown.
std::optional<std::filesystem::path> resource_dir_for(
    const std::optional<std::filesystem::path>& exe) {
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  std::filesystem::path exe_dir = exe->parent_path();
  if (exe_dir.filename() == "bin") {
    std::filesystem::path installed = exe_dir.parent_path() / "lib" / "quorvan-launcher";
    std::error_code ec;
    if (std::filesystem::is_directory(installed, ec)) return installed;
  }
  return exe_dir;
}

}  // namespace

StartupEnv StartupEnv::from_process() {
  StartupEnv env;
  env.getenv = sysenv::process;
  env.exe_path = paths::current_exe();
  env.resource_dir = resource_dir_for(env.exe_path);
  return env;
}

sysenv::Lookup StartupEnv::lookup() const {
  return [this](std::string_view name) -> std::optional<std::string> {
    if (!getenv) return std::nullopt;
    return getenv(name);
  };
}

}  // namespace lib
