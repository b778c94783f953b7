#include "nx/ncz_restore.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <variant>

#include "le.hpp"
#include "ncz_body.hpp"
#include "ncz_pipeline.hpp"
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

// The length of the next piece of at most `left` bytes: up to the next file offset that is a
// multiple of kChunkSize.
std::size_t next_piece(const detail::Pipeline& pipeline, std::uint64_t left) {
  const std::uint64_t to_boundary = kChunkSize - pipeline.position() % kChunkSize;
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

// Ends a job: the producer's own failure, if any, goes to the pipeline, which answers the first
// failure of all stages in output order.
template <class T>
NxResult<void> settle(detail::Pipeline& pipeline, const NxResult<T>& made) {
  if (!made) pipeline.fail(made.error());
  return pipeline.finish();
}

// Sends a plain entry of the planned size to be written; returns the bytes sent.
NxResult<std::uint64_t> copy_plain(pfs0::Pfs0EntryReader& reader, const pfs0::PlannedEntry& entry,
                                   const ConversionJob& job, detail::Pipeline& pipeline) {
  const std::uint64_t start = *job.done;
  std::uint64_t copied = 0;
  while (copied < entry.size) {
    if (cancelled(*job.cancel)) return std::unexpected(NxError::cancelled());
    const std::size_t want = next_piece(pipeline, entry.size - copied);
    auto slot = pipeline.next();
    if (!slot) return std::unexpected(slot.error());
    auto n = pfs0::entry_read(reader, slot->first(want));
    if (!n) {
      if (n.error().kind == base::IoKind::Interrupted) return std::unexpected(NxError::cancelled());
      return std::unexpected(NxError::io(n.error()));
    }
    report(*job.progress, start + copied + *n, job.total, entry.name);
    if (*n == 0) {
      return std::unexpected(NxError::invalid("PFS0 writer: entry '" + entry.name +
                                              "' ended early (" + nx::detail::dec(copied) + " of " +
                                              nx::detail::dec(entry.size) + " bytes)"));
    }
    pipeline.send({slot->first(*n), nullptr, {}});
    copied += *n;
  }
  if (cancelled(*job.cancel)) return std::unexpected(NxError::cancelled());
  return copied;
}

// Sends one NCZ entry's restored NCA through `out` and, after its last piece, the digest check;
// returns the bytes sent.
NxResult<std::uint64_t> restore_into(pfs0::Pfs0EntryReader& reader, std::uint64_t entry_size,
                                     std::string_view name, pfs0::HashingEntryWriter& out,
                                     RestoreBuffers& buffers, std::uint64_t done_at_start,
                                     std::uint64_t total, const Progress& progress,
                                     const std::atomic<bool>& cancel, detail::Pipeline& pipeline) {
  auto header = read_header(reader, entry_size);
  if (!header) return std::unexpected(header.error());

  auto slot = pipeline.next();
  if (!slot) return std::unexpected(slot.error());
  std::span<std::byte> head = slot->first(kNcaHeaderSize);
  if (auto ok = pfs0::entry_seek(reader, 0); !ok) return std::unexpected(NxError::io(ok.error()));
  if (auto ok = pfs0::entry_read_exact(reader, head); !ok) {
    return std::unexpected(NxError::io(ok.error()));
  }
  pipeline.send({head, &out, {}});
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
    if (auto ok = solid.start(); !ok) return std::unexpected(ok.error());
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
      const std::size_t n = next_piece(pipeline, start - position);
      if (auto room = pipeline.next(); !room) return std::unexpected(room.error());
      pipeline.send({std::span(buffers.zeros.get(), n), &out, {}});
      position += n;
      report(progress, done_at_start + position, total, name);
    }
    const bool encrypted = section.crypto_type == 3 || section.crypto_type == 4;
    if (encrypted) cipher.reset(section.key, initial_counter(section.counter, start));
    while (position < end) {
      if (cancelled(cancel)) return std::unexpected(NxError::cancelled());
      const std::size_t n = next_piece(pipeline, end - position);
      auto chunk_slot = pipeline.next();
      if (!chunk_slot) return std::unexpected(chunk_slot.error());
      std::span<std::byte> chunk = chunk_slot->first(n);
      if (auto ok = fill(chunk); !ok) return std::unexpected(ok.error());
      if (encrypted) cipher.apply(chunk);
      pipeline.send({chunk, &out, {}});
      position += n;
      report(progress, done_at_start + position, total, name);
    }
  }
  // An empty piece ends the entry: the writer flushes, the hasher checks the digest.
  if (auto room = pipeline.next(); !room) return std::unexpected(room.error());
  pipeline.send({{}, &out, name});
  return position;
}

}  // namespace

RestoreBuffers::RestoreBuffers()
    : zeros(static_cast<std::byte*>(std::calloc(kChunkSize, 1))), input(new std::byte[kChunkSize]) {
  if (!zeros) throw std::bad_alloc();
}

NxResult<void> restore_entry(pfs0::Pfs0EntryReader& reader, std::uint64_t entry_size,
                             std::string_view name, pfs0::HashingEntryWriter& out,
                             RestoreBuffers& buffers, std::uint64_t done_at_start,
                             std::uint64_t total, const Progress& progress,
                             const std::atomic<bool>& cancel) {
  auto pipeline = detail::Pipeline::start(out.writer(), cancel);
  if (!pipeline) return std::unexpected(pipeline.error());
  auto made = restore_into(reader, entry_size, name, out, buffers, done_at_start, total, progress,
                           cancel, **pipeline);
  return settle(**pipeline, made);
}

namespace {

// The adapters of the NCZ entries in flight, each with the number of pieces sent once its entry
// was: an adapter is dropped once both stages are past its entry, so a package of many entries
// holds only a few.
using Adapters = std::deque<std::pair<std::uint64_t, std::unique_ptr<pfs0::HashingEntryWriter>>>;

NxResult<void> send_entries(const ConversionJob& job, RestoreBuffers& buffers,
                            detail::Pipeline& pipeline, Adapters& adapters) {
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
    NxResult<std::uint64_t> sent = 0;
    if (i < job.ncz_flags.size() && job.ncz_flags[i]) {
      const std::uint64_t released = pipeline.released();
      while (!adapters.empty() && adapters.front().first <= released)
        adapters.pop_front();
      auto& out =
          *adapters
               .emplace_back(UINT64_MAX, std::make_unique<pfs0::HashingEntryWriter>(*job.writer))
               .second;
      sent = restore_into(reader, job.source_sizes[i], entry.name, out, buffers, *job.done,
                          job.total, *job.progress, *job.cancel, pipeline);
      adapters.back().first = pipeline.sent();
    } else {
      sent = copy_plain(reader, entry, job, pipeline);
    }
    if (!sent) return std::unexpected(sent.error());
    *job.done += *sent;
  }
  return {};
}

}  // namespace

NxResult<void> write_nsp_entries(const ConversionJob& job) {
  // Declared before the pipeline, so that its threads are gone before these are.
  RestoreBuffers buffers;
  Adapters adapters;
  auto pipeline = detail::Pipeline::start(*job.writer, *job.cancel);
  if (!pipeline) return std::unexpected(pipeline.error());
  if (auto ok = settle(**pipeline, send_entries(job, buffers, **pipeline, adapters)); !ok) {
    return ok;
  }
  return pfs0::finish_writer(*job.writer);
}

}  // namespace nx::ncz
