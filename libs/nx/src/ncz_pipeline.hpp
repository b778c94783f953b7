#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>

#include "nx/error.hpp"
#include "nx/ncz_restore.hpp"
#include "nx/pfs0_writer.hpp"

// The output side of a conversion job as three overlapping stages: the caller's thread produces
// pieces (reads, decompresses, encrypts) into a small ring of buffers, one thread hashes them and
// one writes them, both in output order. Hashing is the slowest stage, so the job takes about as
// long as the hashing alone instead of the sum of all stages, while the ring bounds the memory.
namespace nx::ncz::detail {

// One piece of the output, handed from the producer to the hashing and writing stages.
struct Piece {
  std::span<const std::byte> data;
  // The adapter of the NCZ entry this piece belongs to; none for a plain entry, which is written
  // straight through the PFS0 writer and not hashed.
  pfs0::HashingEntryWriter* hashed = nullptr;
  // Set on the last piece of an NCZ entry: the writer flushes, the hasher checks the entry's
  // digest against this name.
  std::string_view verify_name;
};

class Pipeline {
 public:
  // Pieces in flight; with kChunkSize buffers this is the ring's whole memory.
  static constexpr std::size_t kSlots = 8;

  // Starts the hashing and writing threads over `writer`, which only they touch until finish().
  static NxResult<std::unique_ptr<Pipeline>> start(pfs0::Pfs0Writer& writer,
                                                   const std::atomic<bool>& cancel);
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  // Stops the stages at once and joins them.
  ~Pipeline();

  // Producer side, the caller's thread only.
  // The buffer (kChunkSize bytes) of the next piece, once both stages are done with its last use.
  // Fails (with a stand-in error that finish() never lets through) when the job has stopped.
  NxResult<std::span<std::byte>> next();
  // Hands on the piece whose buffer next() gave; `data` is part of that buffer or lies in memory
  // that outlives the pipeline.
  void send(const Piece& piece);
  // Records the producer's own failure, placed after every piece sent; cancellation stops every
  // stage at once.
  void fail(NxError error);
  // The output file offset after the pieces sent so far.
  std::uint64_t position() const { return position_; }
  // The number of pieces sent so far, and the number both stages are done with.
  std::uint64_t sent() const { return sent_count_; }
  std::uint64_t released();
  // Lets the stages finish the pieces sent, joins them and returns the first failure in output
  // order (a write failure before the hash check of the same piece), if any.
  NxResult<void> finish();

 private:
  Pipeline(pfs0::Pfs0Writer& writer, const std::atomic<bool>& cancel);
  // Each stage's failure is placed at a key: twice the piece's index, plus one for the hasher,
  // whose check comes after the write of the same piece; the producer's failure at the index of
  // the piece it could not make.
  void record(std::uint64_t key, NxError error);
  void halt_now();
  bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }
  // Whether the hasher may still change the outcome: a digest check among the sent pieces from
  // index `from` that lie before the first failure. Called with the lock held.
  bool check_pending(std::uint64_t from) const;
  void hash_loop();
  void write_loop();
  std::optional<NxError> write_piece(const Piece& piece);
  std::optional<NxError> hash_piece(const Piece& piece);

  pfs0::Pfs0Writer& writer_;
  const std::atomic<bool>& cancel_;
  std::unique_ptr<std::byte[]> buffers_;
  std::uint64_t position_ = 0;
  std::uint64_t sent_count_ = 0;  // the producer's copy, read without the lock

  std::mutex mutex_;
  std::condition_variable work_;  // pieces sent, the end, or a halt
  std::condition_variable room_;  // buffers released, or a halt
  std::array<Piece, kSlots> ring_{};
  std::uint64_t sent_ = 0;
  std::uint64_t hashed_ = 0;
  std::uint64_t written_ = 0;
  bool closed_ = false;
  bool halted_ = false;
  std::uint64_t first_key_ = UINT64_MAX;
  std::optional<NxError> first_error_;

  std::thread hasher_;
  std::thread writer_thread_;
};

// Claims the disk room of the output file, front to back and at most kReserveLead bytes ahead of
// what is written (so that a package that claims far more than it holds takes no more room than
// before, and a conversion cut short leaves little room hidden behind the file's length), on a
// thread of its own while the pipeline runs. Where a write must first allocate its pages (tmpfs,
// most of all with 4 KiB pages, where that costs about as much as the copy), the allocation
// leaves the writing stage, which would otherwise be the slowest. Only a hint: the file's size
// and contents are left alone, and any failure (no support, no room) just ends it, so the writes
// report the real failure as they always did.
class OutputReservation {
 public:
  // Reserves bytes [0, size) of the file at `path`, which the caller has just created.
  OutputReservation(const std::filesystem::path& path, std::uint64_t size);
  OutputReservation(const OutputReservation&) = delete;
  OutputReservation& operator=(const OutputReservation&) = delete;
  // Stops after the step under way and joins.
  ~OutputReservation();
  void stop();

 private:
  void run();

  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace nx::ncz::detail
