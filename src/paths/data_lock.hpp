#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "base/io_error.hpp"
#include "base/owned.hpp"

namespace paths {

// The file inside the data folder whose lock says that a process has the folder open. It is made
// once and never removed: removing it would let a later start lock a new file while the running
// process still holds the old one.
inline constexpr std::string_view kDataLockFile = "quorvan.lock";

// Why the data folder's lock was not taken.
struct DataLockFailure {
  // Another process holds the lock: that process has the folder open now.
  bool held_elsewhere = false;
  // Otherwise, what the system answered (the folder or the lock file cannot be made or opened).
  base::IoError error;
};

// The data folder's lock, held while the object lives. The kernel gives it back when the
// descriptor closes, also when the process is killed, so a crash leaves nothing stale behind.
class DataFolderLock {
 public:
  explicit DataFolderLock(base::OwnedFd fd) : fd_(std::move(fd)) {}

  int descriptor() const { return fd_.get(); }

 private:
  base::OwnedFd fd_;
};

// Creates the data folder when it is absent (nothing else in it) and takes its lock without
// waiting: an exclusive flock on kDataLockFile, made when missing and otherwise left as it is, so
// a refused start changes no file. The descriptor is closed on exec, so the engines and tools the
// process starts never hold the folder after it has gone. A link, a FIFO or a folder at the lock
// file's name is an error, never followed or waited on. Any thread.
[[nodiscard]] std::expected<DataFolderLock, DataLockFailure> lock_data_folder(
    const std::filesystem::path& data_dir);

}  // namespace paths
