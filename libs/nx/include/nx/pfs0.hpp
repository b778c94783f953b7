#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.hpp"
#include "nx/error.hpp"

// The PFS0 container (the partition file system of NSP and NSZ packages): reading. All calls run
// on the caller's thread; an archive and its entry readers belong to one thread at a time.
namespace nx::pfs0 {

// The largest entry count a PFS0 header may declare.
inline constexpr std::uint32_t kMaxEntries = 0x10000;

// One entry: its name (lossy UTF-8), absolute offset in the file and size.
struct Pfs0Entry {
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// A parsed PFS0 file. It owns the reader and thereby the open file.
struct Pfs0Archive {
  std::vector<Pfs0Entry> entries;
  base::FileReader reader;
  std::uint64_t data_start = 0;
};

// A bounded view of one entry's data over the archive's reader (borrowed; one at a time).
struct Pfs0EntryReader {
  base::FileReader* reader = nullptr;
  std::uint64_t entry_offset = 0;
  std::uint64_t length = 0;
  std::uint64_t position = 0;
};

// Validates a PFS0 file and lists its entries; the reader moves into the archive on success and
// is dropped (closing the file) on failure.
NxResult<Pfs0Archive> parse(base::FileReader reader);

// Opens `path` with an 8 KiB buffer and parses it; an open failure is Io.
NxResult<Pfs0Archive> open(const std::filesystem::path& path);

// The index of the first entry whose ASCII-lower-cased name ends with the lower-cased suffix.
std::optional<std::size_t> find_entry_by_suffix(std::span<const Pfs0Entry> entries,
                                                std::string_view suffix);

// A reader over `entry` of `archive`, positioned at the entry's first byte.
Pfs0EntryReader entry_reader(Pfs0Archive& archive, const Pfs0Entry& entry);
Pfs0EntryReader entry_reader(base::FileReader& reader, std::uint64_t offset, std::uint64_t length);

// Reads up to dst.size() bytes of the entry; 0 at its end.
std::expected<std::size_t, base::IoError> entry_read(Pfs0EntryReader& r, std::span<std::byte> dst);
// Fills `dst` with exactly its size of entry bytes, or fails ("failed to fill whole buffer").
std::expected<void, base::IoError> entry_read_exact(Pfs0EntryReader& r, std::span<std::byte> dst);
// Moves to `target`, cut to the entry's length; returns the new position.
std::expected<std::uint64_t, base::IoError> entry_seek(Pfs0EntryReader& r, std::uint64_t target);

}  // namespace nx::pfs0
