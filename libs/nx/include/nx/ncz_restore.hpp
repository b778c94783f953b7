#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "nx/error.hpp"
#include "nx/ncz.hpp"
#include "nx/pfs0.hpp"
#include "nx/pfs0_writer.hpp"

// Writing an NSP's entries: plain entries copied, NCZ entries restored to their NCA (zstd,
// zero gaps, AES-128-CTR) and verified by SHA-256. The caller's thread reads, decompresses and
// encrypts; two threads of the job's own hash and write what it made, overlapping the three, and
// are gone when the call returns. Progress is called on the caller's thread; the cancel flag is
// read by all three.
namespace nx::ncz {

// Called with (done, total, current output entry's name); it must return quickly.
using Progress = std::function<void(std::uint64_t, std::uint64_t, std::string_view)>;

// The arguments of write_nsp_entries, all borrowed. Output entry i comes from source entry i.
struct ConversionJob {
  std::span<const pfs0::PlannedEntry> planned;
  const Progress* progress = nullptr;
  std::uint64_t* done = nullptr;
  std::uint64_t total = 0;
  pfs0::Pfs0Archive* archive = nullptr;
  std::span<const bool> ncz_flags;
  std::span<const std::uint64_t> source_sizes;
  pfs0::Pfs0Writer* writer = nullptr;
  const std::atomic<bool>* cancel = nullptr;
};

// The size of the chunks that are read, restored and written. Chunks end where the output's
// file offset is a multiple of this size (see next_piece), so that every write but the first
// fills whole pages of the page cache, large ones included, instead of starting inside a page
// the kernel must first zero or read.
inline constexpr std::size_t kChunkSize = 2 * 1024 * 1024;

// The producer's working memory, allocated once per job: the zeros and the decoder's input (large
// enough that a compressed block rarely straddles two reads), both of kChunkSize, and the block
// buffer (grown to the largest block met). The pieces themselves go through the job's ring of
// kChunkSize buffers. Nothing is filled in advance: each page costs its first write, and the
// zeros come from calloc, whose fresh pages cost nothing while only read.
struct RestoreBuffers {
  struct Free {
    void operator()(std::byte* p) const { std::free(p); }
  };
  RestoreBuffers();
  std::unique_ptr<std::byte[], Free> zeros;
  std::unique_ptr<std::byte[]> input;
  std::unique_ptr<std::byte[]> block;
  std::size_t block_capacity = 0;
};

// Restores one NCZ entry through `out`, verifying its digest against `name`. `out`'s writer is
// used by the job's threads until the call returns.
NxResult<void> restore_entry(pfs0::Pfs0EntryReader& reader, std::uint64_t entry_size,
                             std::string_view name, pfs0::HashingEntryWriter& out,
                             RestoreBuffers& buffers, std::uint64_t done_at_start,
                             std::uint64_t total, const Progress& progress,
                             const std::atomic<bool>& cancel);

// Writes every planned entry and finishes the writer (which flushes the output).
NxResult<void> write_nsp_entries(const ConversionJob& job);

}  // namespace nx::ncz
