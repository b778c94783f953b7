// qv-dev inspect <package>: what the package inspector reads from an NSP or NSZ file.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "nx/package.hpp"
#include "subcommand.hpp"

namespace {

struct NczEntry {
  std::string name;
  std::uint64_t size = 0;
  bool solid = false;
};

struct Entry {
  std::string name;
  std::uint64_t size = 0;
};

// The inspector's reading with its keys in the printed order.
struct PackageReport {
  std::optional<std::string> title_id;
  std::optional<std::string> base_title_id;
  std::string path;
  std::vector<NczEntry> ncz_entries;
  std::vector<Entry> entries;
  std::optional<std::string> type;
  std::optional<std::string> display_version;
  std::optional<std::uint32_t> required_system_version;
  std::optional<std::uint32_t> required_download_system_version;
  std::uint32_t version = 0;
  bool is_nsz = false;
  bool has_ticket = false;
  int kind = 0;
};

constexpr auto json_record(json::Tag<NczEntry>) {
  return json::record<NczEntry>(
      "NczEntry", json::Missing::Fail, json::Field{"name", &NczEntry::name},
      json::Field{"size", &NczEntry::size}, json::Field{"solid", &NczEntry::solid});
}

constexpr auto json_record(json::Tag<Entry>) {
  return json::record<Entry>("Entry", json::Missing::Fail, json::Field{"name", &Entry::name},
                             json::Field{"size", &Entry::size});
}

constexpr auto json_record(json::Tag<PackageReport>) {
  using P = PackageReport;
  return json::record<P>(
      "PackageReport", json::Missing::Fail, json::Field{"title_id", &P::title_id},
      json::Field{"base_title_id", &P::base_title_id}, json::Field{"path", &P::path},
      json::Field{"ncz_entries", &P::ncz_entries}, json::Field{"entries", &P::entries},
      json::Field{"type", &P::type}, json::Field{"display_version", &P::display_version},
      json::Field{"required_system_version", &P::required_system_version},
      json::Field{"required_download_system_version", &P::required_download_system_version},
      json::Field{"version", &P::version}, json::Field{"is_nsz", &P::is_nsz},
      json::Field{"has_ticket", &P::has_ticket}, json::Field{"kind", &P::kind});
}

// Title ids are written as 16 upper-case hexadecimal digits, as the launcher shows them; a JSON
// number could not hold every 64-bit value exactly.
std::optional<std::string> title_id_text(const std::optional<std::uint64_t>& id) {
  if (!id) return std::nullopt;
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(*id));
  return text;
}

PackageReport package_report(const nx::package::PackageInfo& info) {
  PackageReport report;
  report.title_id = title_id_text(info.title_id);
  report.base_title_id = title_id_text(info.base_title_id);
  report.path = info.path;
  for (const auto& e : info.ncz_entries)
    report.ncz_entries.push_back({e.name, e.size, e.solid});
  for (const auto& [name, size] : info.entries)
    report.entries.push_back({name, size});
  report.type = info.type;
  report.display_version = info.display_version;
  report.required_system_version = info.required_system_version;
  report.required_download_system_version = info.required_download_system_version;
  report.version = info.version;
  report.is_nsz = info.is_nsz;
  report.has_ticket = info.has_ticket;
  report.kind = static_cast<int>(info.kind);
  return report;
}

int run_inspect(std::span<char* const> args) {
  if (args.size() != 1) {
    std::fputs("usage: qv-dev inspect <package>\n", stderr);
    return 2;
  }
  auto info = nx::package::inspect(args[0]);
  if (!info) {
    std::fprintf(stderr, "%s\n", info.error().text().c_str());
    return 1;
  }
  std::puts(json::to_json(package_report(*info), json::Style::Compact).c_str());
  return 0;
}

const qvdev::Register register_inspect(
    {"inspect", "<package>", "prints what the package inspector reads from an NSP/NSZ, as JSON",
     run_inspect});

}  // namespace
