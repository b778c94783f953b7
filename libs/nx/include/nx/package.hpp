#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nx/error.hpp"
#include "nx/pfs0.hpp"

// What an NSP or NSZ package holds, read from its ticket, its cnmt.xml and its NCZ headers
// without touching content data. Every call may run on any thread and keeps no state.
namespace nx::package {

// The game's own base title id, the one whose versions have display names.
inline constexpr std::uint64_t kGameTitleId = 0x0100152000022000;

// The largest cnmt.xml entry the inspector reads into memory.
inline constexpr std::uint64_t kMaxCnmtXmlSize = 4 * 1024 * 1024;

struct ContentEntry {
  std::string type;
  std::string id;  // lower case
  std::optional<std::uint64_t> size;
  std::optional<std::string> hash;  // lower case
  std::optional<std::uint32_t> key_generation;
};

struct ContentMetaInfo {
  std::optional<std::string> type;
  std::optional<std::uint64_t> id;
  std::optional<std::uint32_t> version;
  std::optional<std::uint32_t> required_system_version;
  std::optional<std::uint32_t> required_download_system_version;
  std::vector<ContentEntry> contents;
};

enum class ContentKind : std::uint8_t { Application = 0, Patch = 1, AddOnContent = 2, Unknown = 3 };

struct NczEntryInfo {
  std::string name;
  std::uint64_t size = 0;
  bool solid = false;  // the header could be read and has no block table
};

struct PackageInfo {
  std::optional<std::uint64_t> title_id;
  std::optional<std::uint64_t> base_title_id;  // title_id & ~0x1FFF
  std::string path;
  std::vector<NczEntryInfo> ncz_entries;
  std::vector<std::pair<std::string, std::uint64_t>> entries;  // name and size
  std::optional<std::string> type;
  std::optional<std::string> display_version;
  std::optional<std::uint32_t> required_system_version;
  std::optional<std::uint32_t> required_download_system_version;
  std::uint32_t version = 0;
  bool is_nsz = false;
  bool has_ticket = false;
  ContentKind kind = ContentKind::Unknown;
};

// The title id carried by the ticket that `reader` stands at the start of (`entry_size` bytes),
// or nothing; only a read failure is an error (Io).
NxResult<std::optional<std::uint64_t>> ticket_title_id(pfs0::Pfs0EntryReader& reader,
                                                       std::uint64_t entry_size);

// Reads a cnmt.xml document.
NxResult<ContentMetaInfo> parse_cnmt_xml(std::string_view xml);

// A trimmed decimal number with an optional "+"; Invalid "invalid decimal u32 '<text>'" else.
NxResult<std::uint32_t> parse_decimal_u32(std::string_view text);

// Inspects the package at `path` (only its headers, its ticket and its cnmt.xml are read).
NxResult<PackageInfo> inspect(std::string_view path);

}  // namespace nx::package
