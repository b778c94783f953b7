#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "le.hpp"
#include "nx/ncz.hpp"

namespace nx::ncz {

using nx::detail::dec;

namespace {

constexpr std::uint64_t kMaxSections = 0x10000;

NxError invalid(std::string message) {
  return NxError::invalid(std::move(message));
}

// offset + size, saturating at the largest signed 64-bit value and never below the offset.
std::int64_t saturating_end(const NczSection& s) {
  std::int64_t end;
  if (__builtin_add_overflow(s.offset, s.size, &end)) {
    end = s.size > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
  }
  return std::max(end, s.offset);
}

NczSection decode_section(const std::byte* rec) {
  NczSection s;
  s.offset = static_cast<std::int64_t>(nx::detail::le64(rec));
  s.size = static_cast<std::int64_t>(nx::detail::le64(rec + 8));
  s.crypto_type = static_cast<std::int64_t>(nx::detail::le64(rec + 16));
  std::memcpy(s.key.data(), rec + 32, 16);
  std::memcpy(s.counter.data(), rec + 48, 16);
  return s;
}

}  // namespace

std::uint64_t content_end(std::span<const NczSection> sections) {
  std::uint64_t best = kNcaHeaderSize;
  for (const NczSection& s : sections) {
    // An end below 0x4001 (negative ends included, as signed values) counts as 0x4000.
    const std::int64_t end = saturating_end(s);
    const std::uint64_t e = end < 0x4001 ? kNcaHeaderSize : static_cast<std::uint64_t>(end);
    best = std::max(best, e);
  }
  return best;
}

NxResult<NczHeader> read_header(pfs0::Pfs0EntryReader& reader, std::uint64_t entry_size) {
  auto io = [](const base::IoError& e) { return std::unexpected(NxError::io(e)); };
  if (entry_size < 0x4010) return std::unexpected(invalid("NCZ entry too small to hold a header"));

  if (auto ok = pfs0::entry_seek(reader, 0x4000); !ok) return io(ok.error());
  std::array<std::byte, 16> head;
  if (auto ok = pfs0::entry_read_exact(reader, head); !ok) return io(ok.error());
  if (std::memcmp(head.data(), "NCZSECTN", 8) != 0) {
    return std::unexpected(invalid("NCZ: NCZSECTN magic not found"));
  }
  const std::uint64_t n = nx::detail::le64(&head[8]);
  if (n < 1 || n > kMaxSections) {
    return std::unexpected(invalid("NCZ: invalid section count " + dec(n)));
  }
  const std::uint64_t table_end = 0x4010 + 64 * n;
  if (table_end > entry_size) {
    return std::unexpected(invalid("NCZ: section table exceeds the entry size"));
  }
  std::vector<std::byte> table(64 * n);
  if (auto ok = pfs0::entry_read_exact(reader, table); !ok) return io(ok.error());

  NczHeader h;
  h.entry_size = entry_size;
  for (std::uint64_t i = 0; i < n; ++i) {
    NczSection s = decode_section(table.data() + 64 * i);
    if (s.size <= 0) continue;
    if (!h.sections.empty() && s.offset < h.sections.back().offset) {
      return std::unexpected(invalid("NCZ: section table is not sorted by offset"));
    }
    h.sections.push_back(s);
  }
  if (h.sections.empty()) return std::unexpected(invalid("NCZ: no non-empty sections"));
  if (h.sections.front().offset > static_cast<std::int64_t>(kNcaHeaderSize)) {
    NczSection filler;
    filler.offset = kNcaHeaderSize;
    filler.size = h.sections.front().offset - static_cast<std::int64_t>(kNcaHeaderSize);
    h.sections.insert(h.sections.begin(), filler);
  }

  h.body_offset = table_end;
  if (entry_size >= table_end + 24) {
    if (auto ok = pfs0::entry_seek(reader, table_end); !ok) return io(ok.error());
    std::array<std::byte, 24> bh;
    if (auto ok = pfs0::entry_read_exact(reader, bh); !ok) return io(ok.error());
    if (std::memcmp(bh.data(), "NCZBLOCK", 8) == 0) {
      const unsigned exponent = static_cast<unsigned>(bh[11]);
      const std::uint32_t count = nx::detail::le32(&bh[12]);
      if (exponent < 14 || exponent > 32) {
        return std::unexpected(
            invalid("NCZ: NCZBLOCK exponent " + dec(exponent) + " out of range (14..=32)"));
      }
      if (count == 0) return std::unexpected(invalid("NCZ: NCZBLOCK declares zero blocks"));
      const std::uint64_t data_offset = table_end + 24 + 4 * std::uint64_t{count};
      if (data_offset > entry_size) {
        return std::unexpected(invalid("NCZ: NCZBLOCK size list exceeds the entry size"));
      }
      NczBlockTable blocks;
      blocks.block_size = std::uint64_t{1} << exponent;
      blocks.decompressed_size = nx::detail::le64(&bh[16]);
      blocks.data_offset = data_offset;
      // The count is bounded by the entry's real size (checked above), so this list is too.
      std::vector<std::byte> raw(4 * std::uint64_t{count});
      if (auto ok = pfs0::entry_read_exact(reader, raw); !ok) return io(ok.error());
      blocks.sizes.resize(count);
      std::uint64_t sum = 0;
      for (std::uint32_t k = 0; k < count; ++k) {
        blocks.sizes[k] = nx::detail::le32(&raw[4 * std::uint64_t{k}]);
        sum += blocks.sizes[k];  // at most 2^32 values below 2^32: no overflow
      }
      if (sum > entry_size - data_offset) {
        return std::unexpected(invalid("NCZ: NCZBLOCK compressed data exceeds the entry size"));
      }
      h.body_offset = data_offset;
      h.blocks = std::move(blocks);
    }
  }
  h.content_end = content_end(h.sections);
  return h;
}

}  // namespace nx::ncz
