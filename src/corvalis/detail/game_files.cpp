#include "corvalis/detail/game_files.hpp"

#include "base/ascii_text.hpp"
#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "json/record.hpp"
#include "nx/package.hpp"

namespace corvalis {

std::vector<DlcNca> dlc_nca_entries(std::span<const nx::pfs0::Pfs0Entry> entries,
                                    std::uint64_t title_id) {
  std::vector<DlcNca> out;
  for (const auto& entry : entries) {
    const std::string lower = base::text::ascii_lower(entry.name);
    if (lower.ends_with(".nca") && !lower.ends_with(".cnmt.nca")) {
      out.push_back({"/" + lower, title_id});
    }
  }
  return out;
}

std::expected<DlcPackage, std::string> inspect_package(const std::filesystem::path& package) {
  const std::string shown = base::lossy_utf8(package.native());
  auto info = nx::package::inspect(package.native());
  if (!info) return std::unexpected(info.error().text());
  if (!info->title_id) {
    return std::unexpected(i18n::fill(i18n::tr("No title id in {file}"), {{"file", shown}}));
  }
  auto reader = base::FileReader::open(package, 8192);
  if (!reader) return std::unexpected(reader.error().text());
  auto archive = nx::pfs0::parse(std::move(*reader));
  if (!archive) return std::unexpected(archive.error().text());
  return DlcPackage{dlc_nca_entries(archive->entries, *info->title_id), shown};
}

namespace {

// The emulator's files, as records with its keys in its order.
struct UpdatesFile {
  std::vector<std::string> paths;
  std::string selected;
};

struct DlcNcaFileEntry {
  bool is_enabled = true;
  std::string path;
  std::uint64_t title_id = 0;
};

struct DlcFileEntry {
  std::vector<DlcNcaFileEntry> dlc_nca_list;
  std::string path;
};

constexpr auto json_record(json::Tag<UpdatesFile>) {
  return json::record<UpdatesFile>("UpdatesFile", json::Missing::Fail,
                                   json::Field{"paths", &UpdatesFile::paths},
                                   json::Field{"selected", &UpdatesFile::selected});
}

constexpr auto json_record(json::Tag<DlcNcaFileEntry>) {
  using E = DlcNcaFileEntry;
  return json::record<E>("DlcNcaFileEntry", json::Missing::Fail,
                         json::Field{"is_enabled", &E::is_enabled}, json::Field{"path", &E::path},
                         json::Field{"title_id", &E::title_id});
}

constexpr auto json_record(json::Tag<DlcFileEntry>) {
  return json::record<DlcFileEntry>("DlcFileEntry", json::Missing::Fail,
                                    json::Field{"dlc_nca_list", &DlcFileEntry::dlc_nca_list},
                                    json::Field{"path", &DlcFileEntry::path});
}

}  // namespace

std::string updates_json(const std::string& update) {
  return json::to_json(UpdatesFile{{update}, update}, json::Style::Pretty);
}

std::string dlc_json(const std::vector<DlcPackage>& packages) {
  std::vector<DlcFileEntry> entries;
  entries.reserve(packages.size());
  for (const auto& package : packages) {
    DlcFileEntry entry{{}, package.path};
    for (const auto& nca : package.nca_list)
      entry.dlc_nca_list.push_back({true, nca.path, nca.title_id});
    entries.push_back(std::move(entry));
  }
  return json::to_json(entries, json::Style::Pretty);
}

}  // namespace corvalis
