#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "nx/package.hpp"

namespace nx::package {

namespace {

// Where the 16-byte rights id lies for each signature type (the signature's length differs).
std::optional<std::uint64_t> rights_id_offset(std::uint32_t signature_type) {
  switch (signature_type) {
    case 0x10000:
    case 0x10003:
      return 0x3A0;
    case 0x10001:
    case 0x10004:
      return 0x2A0;
    case 0x10002:
    case 0x10005:
      return 0x1E0;
    default:
      return std::nullopt;
  }
}

}  // namespace

NxResult<std::optional<std::uint64_t>> ticket_title_id(pfs0::Pfs0EntryReader& reader,
                                                       std::uint64_t entry_size) {
  if (entry_size <= 3) return std::nullopt;
  std::array<std::byte, 4> type_bytes{};
  if (auto read = pfs0::entry_read_exact(reader, type_bytes); !read) {
    return std::unexpected(NxError::io(read.error()));
  }
  std::uint32_t type = 0;
  for (std::size_t i = 0; i < 4; ++i)
    type |= std::to_integer<std::uint32_t>(type_bytes[i]) << (8 * i);
  auto offset = rights_id_offset(type);
  if (!offset || entry_size < *offset + 16) return std::nullopt;

  if (auto seek = pfs0::entry_seek(reader, *offset); !seek) {
    return std::unexpected(NxError::io(seek.error()));
  }
  std::array<std::byte, 16> rights_id{};
  if (auto read = pfs0::entry_read_exact(reader, rights_id); !read) {
    return std::unexpected(NxError::io(read.error()));
  }
  // Only a rights id that starts 01 00 names a title; its first 8 bytes are the id, big-endian.
  if (rights_id[0] != std::byte{0x01} || rights_id[1] != std::byte{0x00}) return std::nullopt;
  std::uint64_t title_id = 0;
  for (std::size_t i = 0; i < 8; ++i)
    title_id = (title_id << 8) | std::to_integer<std::uint64_t>(rights_id[i]);
  return title_id;
}

}  // namespace nx::package
