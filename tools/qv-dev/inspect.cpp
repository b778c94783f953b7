// qv-dev inspect <package>: what the package inspector reads from an NSP or NSZ file.
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <nx/package.hpp>
#include <optional>
#include <span>
#include <string>

#include "subcommand.hpp"

namespace {

using json = nlohmann::ordered_json;

// Title ids are written as 16 upper-case hexadecimal digits, as the launcher shows them; a JSON
// number could not hold every 64-bit value exactly.
json title_id_json(const std::optional<std::uint64_t>& id) {
  if (!id) return nullptr;
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(*id));
  return text;
}

template <class T>
json optional_json(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

json package_json(const nx::package::PackageInfo& info) {
  json ncz = json::array();
  for (const auto& e : info.ncz_entries)
    ncz.push_back({{"name", e.name}, {"size", e.size}, {"solid", e.solid}});
  json entries = json::array();
  for (const auto& [name, size] : info.entries)
    entries.push_back({{"name", name}, {"size", size}});
  return {
      {"title_id", title_id_json(info.title_id)},
      {"base_title_id", title_id_json(info.base_title_id)},
      {"path", info.path},
      {"ncz_entries", ncz},
      {"entries", entries},
      {"type", optional_json(info.type)},
      {"display_version", optional_json(info.display_version)},
      {"required_system_version", optional_json(info.required_system_version)},
      {"required_download_system_version", optional_json(info.required_download_system_version)},
      {"version", info.version},
      {"is_nsz", info.is_nsz},
      {"has_ticket", info.has_ticket},
      {"kind", static_cast<int>(info.kind)}};
}

int run(std::span<char* const> args) {
  if (args.size() != 1) {
    std::fputs("usage: qv-dev inspect <package>\n", stderr);
    return 2;
  }
  auto info = nx::package::inspect(args[0]);
  if (!info) {
    std::fprintf(stderr, "%s\n", info.error().text().c_str());
    return 1;
  }
  std::puts(package_json(*info).dump(-1, ' ', false, json::error_handler_t::replace).c_str());
  return 0;
}

const qvdev::Register registration(
    {"inspect", "<package>", "prints what the package inspector reads from an NSP/NSZ, as JSON",
     run});

}  // namespace
