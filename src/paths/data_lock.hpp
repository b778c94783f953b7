#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <utility>

#include "base/io_error.hpp"
#include "base/owned.hpp"

namespace paths {

// The file inside the data folder whose lock says that a process has the folder open. It is made
// once and never removed: removing it would let a later start lock a new file while the running
// process still holds the old one.
inline constexpr std::string_view kDataLockFile = "quorvan.lock";

// Why the data folder may not be opened.
struct DataLockFailure {
  enum class Kind {
    // Another process holds the lock: that process has the folder open now.
    HeldElsewhere,
    // The data folder itself cannot be made, reached or entered; `error` is the system's answer,
    // which explain_base_dir_failure turns into which part of the folder's path stopped it, and
    // why.
    Folder,
    // The lock file is there but cannot be opened (owned by another user, say), or it cannot be
    // made for a reason other than a read-only folder; `error` says why.
    LockFileUnusable,
    // Something other than a regular file sits at the lock file's name (a folder, a FIFO, a
    // link); `error` says what the system answered.
    NotAFile,
    // flock failed with an error that says neither "held elsewhere" nor "this file system cannot
    // lock" (EIO, say); `error` is its answer.
    LockFailed,
  };
  Kind kind = Kind::Folder;
  base::IoError error;
};

// The data folder's lock, held while the object lives. The kernel gives it back when the
// descriptor closes, also when the process is killed, so a crash leaves nothing stale behind.
// Where the folder cannot be locked at all (a file system without locks, a folder this user
// cannot write, a full disk with no lock file yet), the object holds nothing and says why.
class DataFolderLock {
 public:
  explicit DataFolderLock(base::OwnedFd fd) : fd_(std::move(fd)) {}
  // A lock that was not taken: `err` is the system's answer to making the lock file or to
  // locking it.
  static DataFolderLock skipped(int err) {
    DataFolderLock lock{base::OwnedFd()};
    lock.skipped_errno_ = err;
    return lock;
  }

  // The descriptor that holds the lock; -1 when it was skipped.
  int descriptor() const { return fd_.get(); }
  // Why the lock was skipped (an errno value); 0 when it is held.
  int skipped_errno() const { return skipped_errno_; }

 private:
  base::OwnedFd fd_;
  int skipped_errno_ = 0;
};

// Creates the data folder when it is absent (nothing else in it) and takes its lock without
// waiting: an exclusive flock on kDataLockFile, made when missing (0644, whatever the umask, so a
// start as root leaves a file that another user's start still opens) and otherwise left as it is,
// so a refused start changes no file. The file is opened for reading and writing, or for reading
// alone when this user may not write it. The descriptor is closed on exec, so the engines and
// tools the process starts never hold the folder after it has gone. A link, a FIFO or a folder at
// the lock file's name is an error, never followed or waited on; a data folder that this user may
// not enter is the folder's failure (Folder), not the lock file's.
//
// The lock is skipped, and the folder opened all the same, where it cannot be taken: the lock
// file is missing and cannot be made (a read-only folder, a full disk, a user over quota), or
// flock says that the file system cannot lock (base::locking_unsupported: ENOLCK or EOPNOTSUPP on
// a network file system without its lock service, say), which the writers of the folder's files
// go on without too. Any other failure of flock is a LockFailed. Any thread.
[[nodiscard]] std::expected<DataFolderLock, DataLockFailure> lock_data_folder(
    const std::filesystem::path& data_dir);

}  // namespace paths
