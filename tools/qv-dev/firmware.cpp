// qv-dev firmware <folder-or-zip>: what the firmware inspection counts in a dump.
#include <sys/stat.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <nx/firmware.hpp>
#include <span>

#include "subcommand.hpp"

namespace {

int run(std::span<char* const> args) {
  if (args.size() != 1) {
    std::fputs("usage: qv-dev firmware <folder-or-zip>\n", stderr);
    return 2;
  }
  // A directory (links followed) is inspected as a folder, anything else as a zip archive.
  struct stat st {};
  bool is_dir = stat(args[0], &st) == 0 && S_ISDIR(st.st_mode);
  auto info = is_dir ? nx::firmware::inspect_dir(args[0]) : nx::firmware::inspect_zip(args[0]);
  if (!info) {
    std::fprintf(stderr, "%s\n", info.error().text().c_str());
    return 1;
  }
  nlohmann::ordered_json hint =
      info->version_hint ? nlohmann::ordered_json(*info->version_hint) : nlohmann::ordered_json();
  nlohmann::ordered_json out = {{"version_hint", hint},
                                {"nca_count", info->nca_count},
                                {"meta_count", info->meta_count},
                                {"looks_valid", info->looks_valid}};
  std::puts(out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
  return 0;
}

const qvdev::Register registration(
    {"firmware", "<folder-or-zip>",
     "prints the NCA counts and version hint of a firmware dump, as JSON", run});

}  // namespace
