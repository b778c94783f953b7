#include "paths/data_lock.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "base/file_io.hpp"
#include "paths/file_ops.hpp"

namespace paths {

std::expected<DataFolderLock, DataLockFailure> lock_data_folder(
    const std::filesystem::path& data_dir) {
  auto failure = [](base::IoError error) {
    return std::unexpected(DataLockFailure{false, std::move(error)});
  };
  // The folder's own failure reads as start-up's always has; one of the lock file names it.
  if (auto made = create_dir_all(data_dir); !made) return failure(made.error());
  const std::filesystem::path file = data_dir / kDataLockFile;
  auto file_failure = [&file, &failure](const std::string& text) {
    return failure(base::IoError::other(file.string() + ": " + text));
  };
  if (auto checked = base::check_path(file); !checked) return failure(checked.error());
  // Read-only is enough for flock; O_NONBLOCK keeps a FIFO at the name from holding start-up.
  base::OwnedFd fd(::open(
      file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600));
  if (!fd) return file_failure(base::os_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return file_failure(base::os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return file_failure("not a regular file");
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) return std::unexpected(DataLockFailure{true, {}});
    return file_failure(base::os_error_text(err));
  }
  return DataFolderLock(std::move(fd));
}

}  // namespace paths
