#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nx/error.hpp"
#include "nx/pfs0.hpp"

// NCZ entries (compressed NCAs inside NSZ packages): the header reader and its checks. All calls
// run on the caller's thread.
namespace nx::ncz {

// Where the NCZ section table starts; the bytes before it are the NCA's own first bytes.
inline constexpr std::uint64_t kNcaHeaderSize = 0x4000;

struct NczSection {
  std::int64_t offset = 0;
  std::int64_t size = 0;
  std::int64_t crypto_type = 0;
  std::array<std::uint8_t, 16> key{};
  std::array<std::uint8_t, 16> counter{};
};

struct NczBlockTable {
  std::vector<std::uint32_t> sizes;
  std::uint64_t block_size = 0;
  std::uint64_t decompressed_size = 0;
  std::uint64_t data_offset = 0;
};

struct NczHeader {
  std::vector<NczSection> sections;     // sorted, sizes positive, filler first when needed
  std::optional<NczBlockTable> blocks;  // none for a solid entry
  std::uint64_t body_offset = 0;
  std::uint64_t content_end = 0;  // the restored NCA's size
  std::uint64_t entry_size = 0;
};

// Reads and checks the NCZ header of an entry of `entry_size` bytes; moves the reader.
NxResult<NczHeader> read_header(pfs0::Pfs0EntryReader& reader, std::uint64_t entry_size);

// The restored NCA size of `sections` (at least 0x4000).
std::uint64_t content_end(std::span<const NczSection> sections);

// A zstd decoder failure as an NxError: invalid data, unexpected end and "other" become Invalid
// "LABEL: zstd decode error: TEXT"; every other kind stays Io.
NxError map_zstd_error(std::string_view label, const base::IoError& error);

// Checks that the first 16 bytes of `digest` are the content id in `name` (its stem).
NxResult<void> verify_nca_name(std::span<const std::uint8_t, 32> digest, std::string_view name);

}  // namespace nx::ncz
