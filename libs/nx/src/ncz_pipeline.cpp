#include "ncz_pipeline.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "nx/ncz.hpp"
#include "nx/ncz_convert.hpp"

namespace nx::ncz::detail {

namespace {

// Failure keys (see Pipeline::record): a stage's failure at piece `index`.
std::uint64_t write_key(std::uint64_t index) {
  return 2 * index;
}
std::uint64_t hash_key(std::uint64_t index) {
  return 2 * index + 1;
}

// The room reserved in one call: one buffer of the writer's output, so a call is short (the writer
// waits for it on the file's lock) and the lead is kept closely.
constexpr std::uint64_t kReserveStep = 8 * 1024 * 1024;
// How often a reservation that is far enough ahead looks at the file's size again.
constexpr std::chrono::milliseconds kReservePoll{2};

}  // namespace

Pipeline::Pipeline(pfs0::Pfs0Writer& writer, const std::atomic<bool>& cancel)
    : writer_(writer),
      cancel_(cancel),
      // Left unfilled: a page costs only its first use, so short jobs stay small.
      buffers_(new std::byte[kSlots * kChunkSize]),
      position_(writer.out->position()) {}

NxResult<std::unique_ptr<Pipeline>> Pipeline::start(pfs0::Pfs0Writer& writer,
                                                    const std::atomic<bool>& cancel) {
  std::unique_ptr<Pipeline> p(new Pipeline(writer, cancel));
  try {
    p->hasher_ = std::thread(&Pipeline::hash_loop, p.get());
    p->writer_thread_ = std::thread(&Pipeline::write_loop, p.get());
  } catch (const std::system_error& e) {
    // The destructor stops and joins a thread that did start.
    return std::unexpected(NxError::io(base::IoError::from_errno(e.code().value())));
  }
  return p;
}

Pipeline::~Pipeline() {
  halt_now();
  if (hasher_.joinable()) hasher_.join();
  if (writer_thread_.joinable()) writer_thread_.join();
}

void Pipeline::halt_now() {
  {
    std::lock_guard lock(mutex_);
    halted_ = true;
  }
  work_.notify_all();
  room_.notify_all();
}

void Pipeline::record(std::uint64_t key, NxError error) {
  // Cancellation stops every stage at once, whatever else went wrong before.
  if (error.is<NxError::Cancelled>()) halted_ = true;
  if (key < first_key_) {
    first_key_ = key;
    first_error_ = std::move(error);
  }
}

NxResult<std::span<std::byte>> Pipeline::next() {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] {
    return halted_ || first_error_ || std::min(hashed_, written_) + kSlots > sent_;
  });
  // Whatever made the job stop is already recorded, at an earlier key than this stand-in.
  if (halted_ || first_error_) return std::unexpected(NxError::cancelled());
  return std::span(buffers_.get() + (sent_ % kSlots) * kChunkSize, kChunkSize);
}

void Pipeline::send(const Piece& piece) {
  {
    std::lock_guard lock(mutex_);
    ring_[sent_ % kSlots] = piece;
    ++sent_;
  }
  ++sent_count_;
  position_ += piece.data.size();
  work_.notify_all();
}

void Pipeline::fail(NxError error) {
  {
    std::lock_guard lock(mutex_);
    record(write_key(sent_), std::move(error));
  }
  work_.notify_all();
  room_.notify_all();
}

std::uint64_t Pipeline::released() {
  std::lock_guard lock(mutex_);
  return std::min(hashed_, written_);
}

NxResult<void> Pipeline::finish() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  work_.notify_all();
  if (hasher_.joinable()) hasher_.join();
  if (writer_thread_.joinable()) writer_thread_.join();
  if (first_error_) return std::unexpected(*first_error_);
  return {};
}

bool Pipeline::check_pending(std::uint64_t from) const {
  for (std::uint64_t i = from; i < sent_ && hash_key(i) < first_key_; ++i) {
    if (!ring_[i % kSlots].verify_name.empty()) return true;
  }
  return false;
}

std::optional<NxError> Pipeline::write_piece(const Piece& piece) {
  if (piece.hashed == nullptr) {
    if (auto ok = pfs0::write_entry_data(writer_, piece.data); !ok) return ok.error();
    return std::nullopt;
  }
  // Through the adapter, a refusal of the writer reads as an input/output error, as it always has.
  if (auto ok = piece.hashed->write(piece.data); !ok) return NxError::io(ok.error());
  if (!piece.verify_name.empty()) {
    if (auto ok = piece.hashed->flush(); !ok) return NxError::io(ok.error());
  }
  return std::nullopt;
}

std::optional<NxError> Pipeline::hash_piece(const Piece& piece) {
  piece.hashed->hash(piece.data);
  if (piece.verify_name.empty()) return std::nullopt;
  const std::array<std::uint8_t, 32> digest = piece.hashed->finish_digest();
  if (auto ok = verify_nca_name(digest, piece.verify_name); !ok) return ok.error();
  return std::nullopt;
}

void Pipeline::write_loop() {
  for (;;) {
    Piece piece;
    std::uint64_t index = 0;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return halted_ || closed_ || written_ < sent_; });
      if (halted_ || written_ == sent_) return;
      index = written_;
      // A write before a failure elsewhere could still fail first; none after it matters.
      if (write_key(index) >= first_key_) return;
      piece = ring_[index % kSlots];
    }
    std::optional<NxError> failure =
        cancelled() ? std::optional(NxError::cancelled()) : write_piece(piece);
    {
      std::lock_guard lock(mutex_);
      if (failure) {
        record(write_key(index), std::move(*failure));
      } else {
        ++written_;
      }
    }
    if (failure) {
      // The producer and the hasher learn of it at once.
      work_.notify_all();
      room_.notify_all();
      return;
    }
    room_.notify_one();
  }
}

void Pipeline::hash_loop() {
  for (;;) {
    Piece piece;
    std::uint64_t index = 0;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return halted_ || closed_ || hashed_ < sent_; });
      if (halted_ || hashed_ == sent_) return;
      index = hashed_;
      // After a failure, hashing goes on only as far as a digest check that comes before it.
      if (first_error_ && (hash_key(index) >= first_key_ || !check_pending(index))) return;
      piece = ring_[index % kSlots];
    }
    std::optional<NxError> failure;
    if (piece.hashed != nullptr) {
      failure = cancelled() ? std::optional(NxError::cancelled()) : hash_piece(piece);
    }
    {
      std::lock_guard lock(mutex_);
      if (failure) {
        record(hash_key(index), std::move(*failure));
      } else {
        ++hashed_;
      }
    }
    if (failure) {
      work_.notify_all();
      room_.notify_all();
      return;
    }
    room_.notify_one();
  }
}

OutputReservation::OutputReservation(const std::filesystem::path& path, std::uint64_t size)
    : size_(size) {
  // O_NONBLOCK: should anything but the file just made sit at the name, opening it never waits.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd_ < 0) return;
  try {
    thread_ = std::thread(&OutputReservation::run, this);
  } catch (const std::system_error&) {
    // Without the thread the output is written as it would be without a reservation.
  }
}

OutputReservation::~OutputReservation() {
  stop();
  if (fd_ >= 0) ::close(fd_);
}

void OutputReservation::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void OutputReservation::run() {
  std::uint64_t at = 0;
  std::unique_lock lock(mutex_);
  while (at < size_ && !stop_) {
    lock.unlock();
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return;
    const std::uint64_t written = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    // Never past the lead: whatever is claimed beyond the length stays hidden room should the
    // process end before the file is complete.
    const std::uint64_t target = std::min(size_, written + kReserveLead);
    if (at >= target) {
      lock.lock();
      stopped_.wait_for(lock, kReservePoll, [&] { return stop_; });
      continue;
    }
    const std::uint64_t n = std::min(kReserveStep, target - at);
    // FALLOC_FL_KEEP_SIZE: the file grows only as it is written, so a reader or a failure never
    // sees bytes that were not written.
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at), static_cast<off_t>(n)) != 0) {
      if (errno != EINTR) return;
    } else {
      at += n;
    }
    lock.lock();
  }
}

}  // namespace nx::ncz::detail
