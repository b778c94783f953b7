#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_text.hpp"
#include "base/utf8.hpp"
#include "nx/ncz.hpp"
#include "nx/package.hpp"
#include "plain_name.hpp"

namespace nx::package {

namespace {

// The file name's extension is "nsz" in any letter case; a name whose only "." is its first
// character has no extension.
bool has_nsz_extension(std::string_view path) {
  auto name = text::last_plain_name(path);
  if (!name) return false;
  std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return base::text::ascii_lower(name->substr(dot + 1)) == "nsz";
}

NxResult<std::optional<ContentMetaInfo>> read_cnmt(pfs0::Pfs0Archive& archive) {
  auto index = pfs0::find_entry_by_suffix(archive.entries, ".cnmt.xml");
  if (!index) return std::nullopt;
  const pfs0::Pfs0Entry& entry = archive.entries[*index];
  if (entry.size > kMaxCnmtXmlSize) {
    return std::unexpected(NxError::invalid("cnmt.xml entry is implausibly large (" +
                                            std::to_string(entry.size) + " bytes)"));
  }
  std::string bytes(entry.size, '\0');
  pfs0::Pfs0EntryReader reader = pfs0::entry_reader(archive, entry);
  if (auto read = pfs0::entry_read_exact(reader, std::as_writable_bytes(std::span(bytes))); !read) {
    return std::unexpected(NxError::io(read.error()));
  }
  auto info = parse_cnmt_xml(base::lossy_utf8(bytes));
  if (!info) return std::unexpected(info.error());
  return std::move(*info);
}

// Every NCZ entry with whether it is solid; a header that cannot be read counts as not solid.
std::vector<NczEntryInfo> read_ncz_entries(pfs0::Pfs0Archive& archive) {
  std::vector<NczEntryInfo> out;
  for (const pfs0::Pfs0Entry& entry : archive.entries) {
    if (!base::text::ends_with_ascii_ci(entry.name, ".ncz")) continue;
    pfs0::Pfs0EntryReader reader = pfs0::entry_reader(archive, entry);
    auto header = ncz::read_header(reader, entry.size);
    out.push_back({entry.name, entry.size, header.has_value() && !header->blocks.has_value()});
  }
  return out;
}

NxResult<std::optional<std::uint64_t>> ticket_id(pfs0::Pfs0Archive& archive) {
  auto index = pfs0::find_entry_by_suffix(archive.entries, ".tik");
  if (!index) return std::nullopt;
  const pfs0::Pfs0Entry& entry = archive.entries[*index];
  pfs0::Pfs0EntryReader reader = pfs0::entry_reader(archive, entry);
  return ticket_title_id(reader, entry.size);
}

ContentKind kind_of_type(const std::optional<std::string>& type) {
  if (type == "Application") return ContentKind::Application;
  if (type == "Patch") return ContentKind::Patch;
  if (type == "AddOnContent") return ContentKind::AddOnContent;
  return ContentKind::Unknown;
}

// Without a cnmt.xml the title id's bits tell an update (0x800) from additional content (0x1000).
ContentKind kind_of_title_id(std::uint64_t title_id) {
  if (title_id & 0x800) return ContentKind::Patch;
  if (title_id & 0x1000) return ContentKind::AddOnContent;
  return ContentKind::Application;
}

const char* type_name(ContentKind kind) {
  switch (kind) {
    case ContentKind::Application:
      return "Application";
    case ContentKind::Patch:
      return "Patch";
    default:
      return "AddOnContent";
  }
}

// The game's own versions have display names; other versions of it have none.
std::optional<std::string> display_version(const std::optional<std::uint32_t>& version) {
  if (!version || *version == 0) return "1.0.0";
  if (*version == 0x140000) return "3.0.4";
  if (*version == 0x170000) return "4.0.1";
  return std::nullopt;
}

}  // namespace

NxResult<PackageInfo> inspect(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(NxError::io(base::IoError::nul_in_path()));
  }
  auto archive = pfs0::open(std::filesystem::path(std::string(path)));
  if (!archive) return std::unexpected(archive.error());

  PackageInfo info;
  info.path = std::string(path);
  info.is_nsz = has_nsz_extension(path);
  for (const pfs0::Pfs0Entry& entry : archive->entries)
    info.entries.emplace_back(entry.name, entry.size);
  info.has_ticket = pfs0::find_entry_by_suffix(archive->entries, ".tik").has_value();

  auto cnmt = read_cnmt(*archive);
  if (!cnmt) return std::unexpected(cnmt.error());
  info.ncz_entries = read_ncz_entries(*archive);

  if (*cnmt && (*cnmt)->id) {
    info.title_id = (*cnmt)->id;
  } else {
    auto from_ticket = ticket_id(*archive);
    if (!from_ticket) return std::unexpected(from_ticket.error());
    info.title_id = *from_ticket;
  }

  if (*cnmt) {
    info.type = (*cnmt)->type;
    info.kind = kind_of_type((*cnmt)->type);
    info.version = (*cnmt)->version.value_or(0);
    info.required_system_version = (*cnmt)->required_system_version;
    info.required_download_system_version = (*cnmt)->required_download_system_version;
  } else if (info.title_id) {
    info.kind = kind_of_title_id(*info.title_id);
    info.type = type_name(info.kind);
  }
  if (info.title_id) {
    info.base_title_id = *info.title_id & ~std::uint64_t{0x1FFF};
    bool game = *info.base_title_id == kGameTitleId &&
                (info.kind == ContentKind::Application || info.kind == ContentKind::Patch);
    if (game) info.display_version = display_version(*cnmt ? (*cnmt)->version : std::nullopt);
  }
  return info;
}

}  // namespace nx::package
