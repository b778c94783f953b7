#include "paths/data_lock.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "base/file_io.hpp"
#include "base/file_lock.hpp"
#include "paths/file_ops.hpp"

namespace paths {

namespace {

// O_NONBLOCK keeps a FIFO at the name from holding start-up; O_NOFOLLOW refuses a link there.
constexpr int kLockOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;

constexpr mode_t kLockFileMode = 0644;

// The lock file opened, or why not: `skip_errno` when it is missing and cannot be made because
// the folder may not be written or has no room for it, `open_errno` for any other failure.
struct Opened {
  base::OwnedFd fd;
  int skip_errno = 0;
  int open_errno = 0;
};

bool forbids_writing(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

// The file system is full, or this user is over quota. The system answers so only when it would
// have to make the file: an existing one is found before any room is asked for.
bool no_room(int err) {
  return err == ENOSPC || err == EDQUOT;
}

// For writing where this user may: a network file system carries flock out as a byte-range lock,
// which an exclusive lock takes only on a descriptor open for writing.
Opened open_lock_file(const std::filesystem::path& file) {
  for (;;) {
    // Made here: readable by everyone whatever the umask, so that another user's start can open
    // what a start as root made (it holds nothing but its lock).
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | kLockOpenFlags, kLockFileMode);
    if (fd >= 0) {
      ::fchmod(fd, kLockFileMode);
      return {base::OwnedFd(fd)};
    }
    if (no_room(errno)) return {base::OwnedFd(), errno, 0};
    if (errno == EEXIST) {
      fd = ::open(file.c_str(), O_RDWR | kLockOpenFlags);
      if (fd >= 0) return {base::OwnedFd(fd)};
      if (errno == ENOENT) continue;  // gone between the two opens: make it again
    }
    if (!forbids_writing(errno)) return {base::OwnedFd(), 0, errno};
    // Reading is enough for flock: a file of another user's, or a read-only folder.
    const int write_errno = errno;
    fd = ::open(file.c_str(), O_RDONLY | kLockOpenFlags);
    if (fd >= 0) return {base::OwnedFd(fd)};
    if (errno == ENOENT) return {base::OwnedFd(), write_errno, 0};
    return {base::OwnedFd(), 0, errno};
  }
}

}  // namespace

std::expected<DataFolderLock, DataLockFailure> lock_data_folder(
    const std::filesystem::path& data_dir) {
  using Kind = DataLockFailure::Kind;
  auto failure = [](Kind kind, base::IoError error) {
    return std::unexpected(DataLockFailure{kind, std::move(error)});
  };
  // The folder's own failure is the system's answer; which part of the path stopped it is read by
  // the caller, which words it.
  if (auto made = create_dir_all(data_dir); !made) return failure(Kind::Folder, made.error());
  const std::filesystem::path file = data_dir / kDataLockFile;
  if (auto checked = base::check_path(file); !checked) {
    return failure(Kind::Folder, checked.error());
  }
  Opened opened = open_lock_file(file);
  if (opened.skip_errno != 0) {
    return DataFolderLock::skipped(opened.skip_errno);
  }
  struct stat info {};
  if (opened.open_errno != 0) {
    const int found = ::lstat(file.c_str(), &info) == 0 ? 0 : errno;
    // The folder itself may not be entered (another user's, mode 0700): no file is to blame.
    if (found == EACCES) return failure(Kind::Folder, base::IoError::from_errno(EACCES));
    // A folder, a link or a FIFO at the name tells the user what is there, not what open said.
    const bool not_a_file = found == 0 && !S_ISREG(info.st_mode);
    return failure(not_a_file ? Kind::NotAFile : Kind::LockFileUnusable,
                   base::IoError::from_errno(opened.open_errno));
  }
  if (::fstat(opened.fd.get(), &info) != 0) {
    return failure(Kind::LockFileUnusable, base::IoError::from_errno(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    return failure(Kind::NotAFile, base::IoError::other("not a regular file"));
  }
  if (::flock(opened.fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) return failure(Kind::HeldElsewhere, {});
    // A file system that cannot lock at all opens the folder without the lock, as the writers of
    // its files go on without theirs. Any other failure refuses the start: the writers would fail
    // on it too, so the launcher would start only to fail every save.
    if (base::locking_unsupported(err)) return DataFolderLock::skipped(err);
    return failure(Kind::LockFailed, base::IoError::from_errno(err));
  }
  return DataFolderLock(std::move(opened.fd));
}

}  // namespace paths
