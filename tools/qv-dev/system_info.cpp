// qv-dev system-info: prints the machine facts of `system_info` as compact JSON, optionally with
// the graphics devices read from another sysfs tree.
#include "machine/system_info.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include "lib/lib.hpp"
#include "paths/resolve.hpp"
#include "subcommand.hpp"

namespace {

int run_system_info(std::span<char* const> args) {
  machine::Sources sources;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--sys-root" && i + 1 < args.size()) {
      sources.sys_root = args[++i];
    } else {
      std::fputs("usage: qv-dev system-info [--sys-root DIR]\n", stderr);
      return 2;
    }
  }
  const lib::StartupEnv env = lib::StartupEnv::from_process();
  const paths::DataLayout layout = paths::resolve_paths(env.resource_dir, env.getenv, env.exe_path);
  const std::string json = machine::to_json(machine::collect_system_info(layout, sources));
  std::fprintf(stdout, "%s\n", json.c_str());
  return 0;
}

const qvdev::Register register_system_info({
    "system-info",
    "[--sys-root DIR]",
    "print the machine facts of system_info; DIR/class/drm stands in for /sys/class/drm",
    run_system_info,
});

}  // namespace
