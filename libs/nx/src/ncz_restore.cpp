#include "nx/ncz_restore.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <variant>

#include "le.hpp"
#include "ncz_body.hpp"
#include "nx/ncz_cipher.hpp"

namespace nx::ncz {

namespace {

void report(const Progress& progress, std::uint64_t done, std::uint64_t total,
            std::string_view name) {
  if (progress) progress(done, total, name);
}

bool cancelled(const std::atomic<bool>& cancel) {
  return cancel.load(std::memory_order_relaxed);
}

NxResult<void> hashed(pfs0::HashingEntryWriter& out, std::span<const std::byte> data) {
  if (auto ok = pfs0::write_all_hashed(out, data); !ok) {
    return std::unexpected(NxError::io(ok.error()));
  }
  return {};
}

// The length of the next piece of at most `left` bytes: up to the next file offset that is a
// multiple of kChunkSize.
std::size_t next_piece(const pfs0::Pfs0Writer& writer, std::uint64_t left) {
  const std::uint64_t to_boundary = kChunkSize - writer.out->position() % kChunkSize;
  return static_cast<std::size_t>(std::min(left, to_boundary));
}

// Same saturating end as the header reader: offset + size, never below the offset.
std::int64_t section_end(const NczSection& s) {
  std::int64_t end;
  if (__builtin_add_overflow(s.offset, s.size, &end)) {
    end = s.size > 0 ? std::numeric_limits<std::int64_t>::max() : s.offset;
  }
  return std::max(end, s.offset);
}

// Copies a plain entry of `size` bytes; returns the bytes copied.
NxResult<std::uint64_t> copy_plain(pfs0::Pfs0EntryReader& reader, const pfs0::PlannedEntry& entry,
                                   const ConversionJob& job, std::byte* buffer) {
  const std::uint64_t start = *job.done;
  std::uint64_t copied = 0;
  while (copied < entry.size) {
    if (cancelled(*job.cancel)) return std::unexpected(NxError::cancelled());
    const std::size_t want = next_piece(*job.writer, entry.size - copied);
    auto n = pfs0::entry_read(reader, std::span(buffer, want));
    if (!n) {
      if (n.error().kind == IoKind::Interrupted) return std::unexpected(NxError::cancelled());
      return std::unexpected(NxError::io(n.error()));
    }
    report(*job.progress, start + copied + *n, job.total, entry.name);
    if (*n == 0) {
      return std::unexpected(NxError::invalid("PFS0 writer: entry '" + entry.name +
                                              "' ended early (" + nx::detail::dec(copied) + " of " +
                                              nx::detail::dec(entry.size) + " bytes)"));
    }
    if (auto ok = pfs0::write_entry_data(*job.writer, std::span(buffer, *n)); !ok) {
      return std::unexpected(ok.error());
    }
    copied += *n;
  }
  if (cancelled(*job.cancel)) return std::unexpected(NxError::cancelled());
  return copied;
}

}  // namespace

RestoreBuffers::RestoreBuffers()
    : data(new std::byte[kChunkSize]),
      zeros(static_cast<std::byte*>(std::calloc(kChunkSize, 1))),
      input(new std::byte[kChunkSize]) {
  if (!zeros) throw std::bad_alloc();
}

NxResult<void> restore_entry(pfs0::Pfs0EntryReader& reader, std::uint64_t entry_size,
                             std::string_view name, pfs0::HashingEntryWriter& out,
                             RestoreBuffers& buffers, std::uint64_t done_at_start,
                             std::uint64_t total, const Progress& progress,
                             const std::atomic<bool>& cancel) {
  auto header = read_header(reader, entry_size);
  if (!header) return std::unexpected(header.error());

  std::span<std::byte> head(buffers.data.get(), kNcaHeaderSize);
  if (auto ok = pfs0::entry_seek(reader, 0); !ok) return std::unexpected(NxError::io(ok.error()));
  if (auto ok = pfs0::entry_read_exact(reader, head); !ok) {
    return std::unexpected(NxError::io(ok.error()));
  }
  if (auto ok = hashed(out, head); !ok) return ok;
  report(progress, done_at_start + kNcaHeaderSize, total, name);

  // The body: one zstd stream, or a list of blocks.
  std::variant<std::monostate, detail::SolidBody, detail::BlockBody> body;
  if (header->blocks) {
    if (auto ok = pfs0::entry_seek(reader, header->blocks->data_offset); !ok) {
      return std::unexpected(NxError::io(ok.error()));
    }
    body.emplace<detail::BlockBody>(reader, *header->blocks, buffers);
  } else {
    if (auto ok = pfs0::entry_seek(reader, header->body_offset); !ok) {
      return std::unexpected(NxError::io(ok.error()));
    }
    auto& solid =
        body.emplace<detail::SolidBody>(reader, std::span(buffers.input.get(), kChunkSize));
    if (auto ok = solid.start(); !ok) return ok;
  }
  auto fill = [&](std::span<std::byte> chunk) -> NxResult<void> {
    if (auto* solid = std::get_if<detail::SolidBody>(&body)) return solid->fill(chunk);
    return std::get<detail::BlockBody>(body).fill(chunk);
  };

  SectionCipher cipher;
  std::uint64_t position = kNcaHeaderSize;
  for (const NczSection& section : header->sections) {
    if (cancelled(cancel)) return std::unexpected(NxError::cancelled());
    const std::int64_t start_signed =
        std::max(section.offset, static_cast<std::int64_t>(kNcaHeaderSize));
    const std::int64_t end_signed = std::max(section_end(section), start_signed);
    if (end_signed == start_signed) continue;
    const auto start = static_cast<std::uint64_t>(start_signed);
    const auto end = static_cast<std::uint64_t>(end_signed);
    if (start < position) {
      return std::unexpected(NxError::invalid("NCZ: overlapping or unsorted section ranges"));
    }
    // The gap holds bytes that lie in no section: zeros that the body does not store.
    while (position < start) {
      if (cancelled(cancel)) return std::unexpected(NxError::cancelled());
      const std::size_t n = next_piece(out.writer(), start - position);
      if (auto ok = hashed(out, std::span(buffers.zeros.get(), n)); !ok) return ok;
      position += n;
      report(progress, done_at_start + position, total, name);
    }
    const bool encrypted = section.crypto_type == 3 || section.crypto_type == 4;
    if (encrypted) cipher.reset(section.key, initial_counter(section.counter, start));
    while (position < end) {
      if (cancelled(cancel)) return std::unexpected(NxError::cancelled());
      const std::size_t n = next_piece(out.writer(), end - position);
      std::span<std::byte> chunk(buffers.data.get(), n);
      if (auto ok = fill(chunk); !ok) return ok;
      if (encrypted) cipher.apply(chunk);
      if (auto ok = hashed(out, chunk); !ok) return ok;
      position += n;
      report(progress, done_at_start + position, total, name);
    }
  }
  if (auto ok = out.flush(); !ok) return std::unexpected(NxError::io(ok.error()));
  const std::array<std::uint8_t, 32> digest = out.finish_digest();
  return verify_nca_name(digest, name);
}

NxResult<void> write_nsp_entries(const ConversionJob& job) {
  RestoreBuffers buffers;
  pfs0::Pfs0Archive& archive = *job.archive;
  const std::size_t sources = std::min(archive.entries.size(), job.source_sizes.size());
  for (std::size_t i = 0; i < job.planned.size(); ++i) {
    const pfs0::PlannedEntry& entry = job.planned[i];
    report(*job.progress, *job.done, job.total, entry.name);
    if (i >= sources) {
      return std::unexpected(
          NxError::invalid("PFS0 entry index " + nx::detail::dec(i) + " out of range"));
    }
    pfs0::Pfs0EntryReader reader =
        pfs0::entry_reader(archive.reader, archive.entries[i].offset, job.source_sizes[i]);
    std::uint64_t written = 0;
    if (i < job.ncz_flags.size() && job.ncz_flags[i]) {
      pfs0::HashingEntryWriter out(*job.writer);
      if (auto ok = restore_entry(reader, job.source_sizes[i], entry.name, out, buffers, *job.done,
                                  job.total, *job.progress, *job.cancel);
          !ok) {
        return ok;
      }
      written = out.count();
    } else {
      auto copied = copy_plain(reader, entry, job, buffers.data.get());
      if (!copied) return std::unexpected(copied.error());
      written = *copied;
    }
    *job.done += written;
  }
  return pfs0::finish_writer(*job.writer);
}

}  // namespace nx::ncz
