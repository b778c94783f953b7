#include "base/temp_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/file_io.hpp"
#include "base/file_lock.hpp"
#include "base/held_files.hpp"
#include "base/name_hash.hpp"

namespace base {

namespace {

constexpr std::string_view kTempNamePrefix = ".qv-";
constexpr std::size_t kDigits = 16;

std::uint64_t random_word() {
  std::uint64_t value = 0;
  // getrandom of 8 bytes from the non-blocking pool does not fail short; a failure (a kernel
  // without it) falls back on the clock and the process id, which O_EXCL makes safe all the same.
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    value = static_cast<std::uint64_t>(now.tv_nsec) * 0x9e3779b97f4a7c15ull ^
            static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(now.tv_sec);
  }
  return value;
}

// The claim on the file that `st` describes, which this writer has open: waits while another
// part of this process claims it. That is a sweep that found the file in the moment since it was
// opened (the acquires of one name take turns, and a writer's temporary is its own), or a claim
// not yet let go of a file just closed whose inode number this one was given. The descriptor may
// not be closed in that time, as it could drop the sweep's lock where locks belong to the process;
// whether the sweep took the file away, the name tells afterwards.
HeldFile claim_when_let_go(const struct stat& st) {
  for (;;) {
    if (std::optional<HeldFile> held = HeldFile::claim(st)) return std::move(*held);
    HeldFile::wait_until_let_go(st);
  }
}

bool is_hex_digits(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// What follows ".qv-" and the 16 digits, or nothing when `name` does not begin that way.
std::optional<std::string_view> after_digits(std::string_view name) {
  if (!name.starts_with(kTempNamePrefix)) return std::nullopt;
  name.remove_prefix(kTempNamePrefix.size());
  if (name.size() < kDigits || !is_hex_digits(name.substr(0, kDigits))) return std::nullopt;
  return name.substr(kDigits);
}

}  // namespace

bool is_temp_name(std::string_view name) {
  const auto suffix = after_digits(name);
  return suffix && (*suffix == ".tmp" || *suffix == ".part");
}

bool is_lock_name(std::string_view name) {
  const auto suffix = after_digits(name);
  return suffix && *suffix == ".lock";
}

std::expected<TempFile, IoError> TempFile::create(const std::filesystem::path& dir,
                                                  std::string_view suffix, unsigned mode) {
  if (auto ok = check_path(dir); !ok) return std::unexpected(ok.error());
  const std::filesystem::path folder = dir.empty() ? std::filesystem::path(".") : dir;
  for (;;) {
    std::filesystem::path path = folder / (std::string(kTempNamePrefix) + hex16(random_word()));
    path += suffix;
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
               static_cast<mode_t>(mode));
    if (fd < 0) {
      if (errno == EEXIST) continue;  // a name drawn before: draw another
      return std::unexpected(IoError::from_errno(errno));
    }
    OwnedFd owned(fd);
    struct stat made {};
    if (::fstat(fd, &made) != 0) {
      const int error = errno;
      TempFile temp(std::move(owned), std::nullopt, std::move(path));
      return std::unexpected(IoError::from_errno(error));  // the destructor removes it
    }
    HeldFile held = claim_when_let_go(made);
    // Locked before anyone can take the file for abandoned: a sweep that locked it in the moment
    // between the open and this lock (or claimed it first, in this process) removes it, which the
    // check below sees, and a new name is drawn. Where the file system has no locks, the file is
    // written all the same.
    int locked = 0;
    do {
      locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    const int lock_error = locked != 0 ? errno : 0;
    TempFile temp(std::move(owned), std::move(held), std::move(path));
    if (lock_error != 0 && !locking_unsupported(lock_error)) {
      return std::unexpected(IoError::from_errno(lock_error));  // the destructor removes it
    }
    if (!temp.still_named()) {
      temp.committed_ = true;  // the name is not ours any more: never remove it
      continue;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return temp;
  }
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::move(other.fd_);
    held_ = std::move(other.held_);
    path_ = std::move(other.path_);
    committed_ = other.committed_;
  }
  return *this;
}

TempFile::~TempFile() {
  discard();
}

bool TempFile::still_named() const {
  struct stat held {};
  struct stat named {};
  return fd_.valid() && ::fstat(fd_.get(), &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
         same_file(held, named);
}

std::expected<void, IoError> TempFile::commit(const std::filesystem::path& target) {
  if (auto ok = check_path(target); !ok) return ok;
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    return std::unexpected(IoError::from_errno(errno));
  }
  committed_ = true;
  return {};
}

void TempFile::discard() {
  if (!fd_.valid()) return;
  // Only the file this writer made: should anything else sit at the name now, it stays.
  if (!committed_ && still_named()) ::unlink(path_.c_str());
  committed_ = true;
  // The descriptor first: once the file is let go, a sweep of this process may open it, and a
  // later close of this one could drop the sweep's lock.
  fd_.reset();
  held_.reset();
}

namespace {

IoError held_by_another(const std::filesystem::path& output) {
  return IoError{IoKind::Os, EWOULDBLOCK,
                 output.filename().native() + " is being written by another process"};
}

// One acquire at a time in this process, so that no other thread of it makes or claims the lock
// file between an acquire's look at the name and its claim.
std::mutex& acquire_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::expected<OutputLock, IoError> OutputLock::acquire(const std::filesystem::path& output) {
  if (auto ok = check_path(output); !ok) return std::unexpected(ok.error());
  std::filesystem::path lock = output.parent_path() / lock_file_name(output.filename().native());
  const std::lock_guard one_at_a_time(acquire_mutex());
  for (;;) {
    // Held by another thread of this process: refused without opening it, since where locks
    // belong to the process, neither would the lock keep this thread off, nor may a descriptor
    // of it be closed while the other holds it.
    struct stat named {};
    if (::lstat(lock.c_str(), &named) == 0 && HeldFile::claimed(named)) {
      return std::unexpected(held_by_another(output));
    }
    // O_NOFOLLOW: a link planted at the lock's name fails rather than have a file made elsewhere.
    const int fd =
        ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    OwnedFd owned(fd);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) return std::unexpected(IoError::from_errno(errno));
    HeldFile held = claim_when_let_go(opened);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      owned.reset();  // before the claim goes: closing it later could drop another's lock
      if (error == EWOULDBLOCK) return std::unexpected(held_by_another(output));
      // A file system without locks: the unique temporaries still keep every write whole, and
      // the claim keeps the threads of this process apart.
      if (!locking_unsupported(error)) return std::unexpected(IoError::from_errno(error));
      return OutputLock(OwnedFd(), std::move(held), std::move(lock));
    }
    // The holder before removed the file it locked as it let go: this one locked that file, which
    // no longer has the name, and tries the name again.
    if (::lstat(lock.c_str(), &named) == 0 && same_file(opened, named)) {
      return OutputLock(std::move(owned), std::move(held), std::move(lock));
    }
    owned.reset();
  }
}

OutputLock& OutputLock::operator=(OutputLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::move(other.fd_);
    held_ = std::move(other.held_);
    path_ = std::move(other.path_);
  }
  return *this;
}

OutputLock::~OutputLock() {
  release();
}

void OutputLock::release() {
  if (fd_.valid()) {
    // Removed while still locked, so no other writer is holding it at this moment.
    ::unlink(path_.c_str());
    fd_.reset();
  }
  held_.reset();  // after the descriptor, as in TempFile
}

bool held_elsewhere(const IoError& error) {
  return error.kind == IoKind::Os && error.code == EWOULDBLOCK;
}

std::string lock_file_name(std::string_view output_name) {
  return std::string(kTempNamePrefix) + hex16(stable_hash(output_name)) + ".lock";
}

std::size_t name_limit(const std::filesystem::path& dir) {
  const long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

}  // namespace base
