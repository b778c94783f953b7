#include "nx/pfs0_writer.hpp"

#include <cstring>

#include "le.hpp"
#include "nx/pfs0.hpp"

namespace nx::pfs0 {

using detail::dec;

NxResult<std::vector<std::byte>> build_header(std::span<const PlannedEntry> planned) {
  if (planned.empty()) {
    return std::unexpected(NxError::invalid("PFS0 writer: at least one entry is required"));
  }
  if (planned.size() > kMaxEntries) {
    return std::unexpected(NxError::invalid("PFS0 writer: too many entries"));
  }
  std::uint64_t raw = 0;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const std::string& name = planned[i].name;
    if (name.empty() || name.find('\0') != std::string::npos) {
      return std::unexpected(
          NxError::invalid("PFS0 writer: entry " + dec(i) + " has an invalid name"));
    }
    raw += name.size() + 1;
  }
  const std::uint64_t n = planned.size();
  // Pad the table so that 24n + s, and with it the data start, is a multiple of 16.
  const std::uint64_t pad = (16 - (24 * n + raw) % 16) % 16;
  const std::uint64_t table_size = raw + pad;
  const std::uint64_t header_len = 16 + 24 * n + table_size;

  std::vector<std::byte> out(header_len);
  std::memcpy(out.data(), "PFS0", 4);
  detail::put_le32(&out[4], static_cast<std::uint32_t>(n));
  detail::put_le32(&out[8], static_cast<std::uint32_t>(table_size));
  std::uint64_t data_offset = 0;
  std::uint64_t name_offset = 0;
  std::byte* rec = out.data() + 16;
  std::byte* names = out.data() + 16 + 24 * n;
  for (const PlannedEntry& e : planned) {
    detail::put_le64(rec, data_offset);
    detail::put_le64(rec + 8, e.size);
    detail::put_le32(rec + 16, static_cast<std::uint32_t>(name_offset));
    rec += 24;
    if (__builtin_add_overflow(data_offset, e.size, &data_offset)) {
      return std::unexpected(NxError::invalid("PFS0 writer: entry sizes overflow"));
    }
    std::memcpy(names + name_offset, e.name.data(), e.name.size());
    name_offset += e.name.size() + 1;
  }
  return out;
}

namespace {

// Passes over entries of size 0: they are complete without any data.
void skip_empty_entries(Pfs0Writer& w) {
  while (w.index < w.planned.size() && w.written == w.planned[w.index].size) {
    ++w.index;
    w.written = 0;
  }
}

}  // namespace

NxResult<Pfs0Writer> new_writer(std::vector<PlannedEntry> planned, base::FileWriter& out) {
  auto header = build_header(planned);
  if (!header) return std::unexpected(header.error());
  if (auto ok = out.write(*header); !ok) return std::unexpected(NxError::io(ok.error()));
  Pfs0Writer w{std::move(planned), &out, 0, 0, false};
  skip_empty_entries(w);
  return w;
}

NxResult<void> write_entry_data(Pfs0Writer& w, std::span<const std::byte> data) {
  if (w.index == w.planned.size()) {
    return std::unexpected(NxError::invalid("PFS0 writer: all entries already written"));
  }
  const PlannedEntry& entry = w.planned[w.index];
  if (data.size() > entry.size - w.written) {
    return std::unexpected(NxError::invalid("PFS0 writer: entry '" + entry.name +
                                            "' data exceeds the declared size (" + dec(entry.size) +
                                            " bytes)"));
  }
  if (auto ok = w.out->write(data); !ok) return std::unexpected(NxError::io(ok.error()));
  w.written += data.size();
  skip_empty_entries(w);
  return {};
}

NxResult<void> finish_writer(Pfs0Writer& w) {
  if (!w.finished) {
    if (w.index != w.planned.size()) {
      return std::unexpected(NxError::invalid("PFS0 writer: " + dec(w.index) + " of " +
                                              dec(w.planned.size()) + " entries were written"));
    }
    w.finished = true;
  }
  if (auto ok = w.out->flush(); !ok) return std::unexpected(NxError::io(ok.error()));
  return {};
}

}  // namespace nx::pfs0
