// qv-dev firmware <folder-or-zip>: what the firmware inspection counts in a dump.
#include "nx/firmware.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <span>

#include "json/record.hpp"
#include "subcommand.hpp"

namespace nx::firmware {

// Printed with these keys, in this order.
constexpr auto json_record(json::Tag<FirmwareInfo>) {
  return json::record<FirmwareInfo>("FirmwareInfo", json::Missing::Fail,
                                    json::Field{"version_hint", &FirmwareInfo::version_hint},
                                    json::Field{"nca_count", &FirmwareInfo::nca_count},
                                    json::Field{"meta_count", &FirmwareInfo::meta_count},
                                    json::Field{"looks_valid", &FirmwareInfo::looks_valid});
}

}  // namespace nx::firmware

namespace {

int run_firmware(std::span<char* const> args) {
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
  std::puts(json::to_json(*info, json::Style::Compact).c_str());
  return 0;
}

const qvdev::Register register_firmware(
    {"firmware", "<folder-or-zip>",
     "prints the NCA counts and version hint of a firmware dump, as JSON", run_firmware});

}  // namespace
