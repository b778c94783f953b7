#include "corvalis/game_files.hpp"

#include <nx/ascii_text.hpp>
#include <nx/file_io.hpp>
#include <nx/package.hpp>
#include <nx/utf8.hpp>

#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "json/writer.hpp"

namespace corvalis {

std::vector<DlcNca> dlc_nca_entries(std::span<const nx::pfs0::Pfs0Entry> entries,
                                    std::uint64_t title_id) {
  std::vector<DlcNca> out;
  for (const auto& entry : entries) {
    const std::string lower = nx::text::ascii_lower(entry.name);
    if (lower.ends_with(".nca") && !lower.ends_with(".cnmt.nca")) {
      out.push_back({"/" + lower, title_id});
    }
  }
  return out;
}

std::expected<DlcPackage, std::string> inspect_package(const std::filesystem::path& package) {
  const std::string shown = nx::lossy_utf8(package.native());
  auto info = nx::package::inspect(package.native());
  if (!info) return std::unexpected(info.error().text());
  if (!info->title_id) {
    return std::unexpected(i18n::fill(i18n::tr("No title id in {file}"), {{"file", shown}}));
  }
  auto reader = nx::FileReader::open(package, 8192);
  if (!reader) return std::unexpected(reader.error().text());
  auto archive = nx::pfs0::parse(std::move(*reader));
  if (!archive) return std::unexpected(archive.error().text());
  return DlcPackage{dlc_nca_entries(archive->entries, *info->title_id), shown};
}

std::string updates_json(const std::string& update) {
  json::Writer w(json::Style::Pretty);
  w.begin_object();
  w.key("paths");
  w.begin_array();
  w.string(update);
  w.end_array();
  w.key("selected");
  w.string(update);
  w.end_object();
  return w.take();
}

std::string dlc_json(const std::vector<DlcPackage>& packages) {
  json::Writer w(json::Style::Pretty);
  w.begin_array();
  for (const auto& package : packages) {
    w.begin_object();
    w.key("dlc_nca_list");
    w.begin_array();
    for (const auto& nca : package.nca_list) {
      w.begin_object();
      w.key("is_enabled");
      w.boolean(true);
      w.key("path");
      w.string(nca.path);
      w.key("title_id");
      w.number(nca.title_id);
      w.end_object();
    }
    w.end_array();
    w.key("path");
    w.string(package.path);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

}  // namespace corvalis
