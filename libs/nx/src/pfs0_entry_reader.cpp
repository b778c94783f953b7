#include <algorithm>

#include "nx/pfs0.hpp"

namespace nx::pfs0 {

Pfs0EntryReader entry_reader(base::FileReader& reader, std::uint64_t offset, std::uint64_t length) {
  reader.seek(offset);
  return Pfs0EntryReader{&reader, offset, length, 0};
}

Pfs0EntryReader entry_reader(Pfs0Archive& archive, const Pfs0Entry& entry) {
  return entry_reader(archive.reader, entry.offset, entry.size);
}

std::expected<std::size_t, base::IoError> entry_read(Pfs0EntryReader& r, std::span<std::byte> dst) {
  if (r.position >= r.length) return 0;
  const std::uint64_t rest = r.length - r.position;
  if (dst.size() > rest) dst = dst.first(static_cast<std::size_t>(rest));
  auto n = r.reader->read(dst);
  if (n) r.position += *n;
  return n;
}

std::expected<void, base::IoError> entry_read_exact(Pfs0EntryReader& r, std::span<std::byte> dst) {
  return base::read_until_full(dst,
                               [&r](std::span<std::byte> rest) { return entry_read(r, rest); });
}

std::expected<std::uint64_t, base::IoError> entry_seek(Pfs0EntryReader& r, std::uint64_t target) {
  target = std::min(target, r.length);
  r.reader->seek(r.entry_offset + target);
  r.position = target;
  return target;
}

}  // namespace nx::pfs0
