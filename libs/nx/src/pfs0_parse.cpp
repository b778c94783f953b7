#include <array>
#include <vector>

#include "base/ascii_text.hpp"
#include "base/utf8.hpp"
#include "le.hpp"
#include "nx/pfs0.hpp"

namespace nx::pfs0 {

using detail::dec;

namespace {

NxError invalid(std::string message) {
  return NxError::invalid(std::move(message));
}

struct Record {
  std::uint64_t offset;
  std::uint64_t size;
  std::uint32_t name_offset;
};

}  // namespace

NxResult<Pfs0Archive> parse(base::FileReader reader) {
  auto file_size = reader.size();
  if (!file_size) return std::unexpected(NxError::io(file_size.error()));
  reader.seek(0);
  if (*file_size < 16) return std::unexpected(invalid("file too small to contain a PFS0 header"));

  std::array<std::byte, 16> head;
  if (auto ok = reader.read_exact(head); !ok) return std::unexpected(NxError::io(ok.error()));
  if (std::memcmp(head.data(), "PFS0", 4) != 0) {
    return std::unexpected(invalid("not a PFS0 container (bad magic)"));
  }
  const std::uint32_t count = detail::le32(&head[4]);
  const std::uint32_t table_size = detail::le32(&head[8]);
  if (count > kMaxEntries) {
    return std::unexpected(
        invalid("PFS0 file count " + dec(count) + " exceeds the supported maximum"));
  }
  // Both fields are 32-bit and the count is bounded, so this cannot overflow 64 bits.
  const std::uint64_t data_start = 16 + 24 * std::uint64_t{count} + table_size;
  if (*file_size < data_start) return std::unexpected(invalid("PFS0 header exceeds the file size"));

  std::vector<Record> records;
  records.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::array<std::byte, 24> rec;
    if (auto ok = reader.read_exact(rec); !ok) return std::unexpected(NxError::io(ok.error()));
    Record r{detail::le64(&rec[0]), detail::le64(&rec[8]), detail::le32(&rec[16])};
    const std::string prefix = "PFS0 entry " + dec(i);
    if (r.name_offset >= table_size) {
      return std::unexpected(invalid(prefix + ": name offset 0x" + detail::hex(r.name_offset) +
                                     " is outside the string table"));
    }
    std::uint64_t absolute;
    if (__builtin_add_overflow(data_start, r.offset, &absolute)) {
      return std::unexpected(invalid(prefix + ": data offset overflows"));
    }
    std::uint64_t end;
    if (__builtin_add_overflow(absolute, r.size, &end) || end > *file_size) {
      return std::unexpected(invalid(prefix + ": data range exceeds the file size"));
    }
    r.offset = absolute;
    records.push_back(r);
  }

  // The table size was checked against the file size above, so this allocation is bounded by it.
  std::vector<std::byte> table(table_size);
  if (auto ok = reader.read_exact(table); !ok) return std::unexpected(NxError::io(ok.error()));

  std::vector<Pfs0Entry> entries;
  entries.reserve(count);
  const std::string_view strings(reinterpret_cast<const char*>(table.data()), table.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t from = records[i].name_offset;
    const std::size_t nul = strings.find('\0', from);
    if (nul == std::string_view::npos) {
      return std::unexpected(
          invalid("PFS0 entry " + dec(i) + ": name is not NUL-terminated within the string table"));
    }
    entries.push_back(
        {base::lossy_utf8(strings.substr(from, nul - from)), records[i].offset, records[i].size});
  }
  return Pfs0Archive{std::move(entries), std::move(reader), data_start};
}

NxResult<Pfs0Archive> open(const std::filesystem::path& path) {
  auto reader = base::FileReader::open(path, base::FileReader::kDefaultCapacity);
  if (!reader) return std::unexpected(NxError::io(reader.error()));
  return parse(std::move(*reader));
}

std::optional<std::size_t> find_entry_by_suffix(std::span<const Pfs0Entry> entries,
                                                std::string_view suffix) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    if (name.size() < suffix.size()) continue;
    const std::size_t base = name.size() - suffix.size();
    bool match = true;
    for (std::size_t k = 0; k < suffix.size() && match; ++k) {
      match = base::text::ascii_lower(name[base + k]) == base::text::ascii_lower(suffix[k]);
    }
    if (match) return i;
  }
  return std::nullopt;
}

}  // namespace nx::pfs0
