#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "base/temp_file.hpp"

namespace base {

namespace {

std::expected<void, IoError> write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(IoError::from_errno(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Fills the new file and puts it on the disk, so that a crash right after the rename cannot leave
// an empty file at the name. The descriptor stays open (and the temporary locked) until after the
// rename: fsync has already reported any write error a close could.
std::expected<void, IoError> fill(int fd, std::string_view bytes, FileAccess access) {
  // The umask may have taken the owner's bits away.
  if (access == FileAccess::Private && ::fchmod(fd, 0600) != 0) {
    return std::unexpected(IoError::from_errno(errno));
  }
  if (auto ok = write_fully(fd, bytes); !ok) return ok;
  if (::fsync(fd) != 0) return std::unexpected(IoError::from_errno(errno));
  return {};
}

std::expected<void, IoError> write_through_temp(const std::filesystem::path& path,
                                                std::string_view bytes, FileAccess access) {
  if (auto ok = check_path(path); !ok) return ok;
  // A temporary of this write alone: two writers of one file (two threads, two launchers) each
  // rename their own whole file, and the name holds one of them, never a mix or nothing.
  auto temp =
      TempFile::create(path.parent_path(), ".tmp", access == FileAccess::Private ? 0600 : 0666);
  if (!temp) return std::unexpected(temp.error());
  if (auto ok = fill(temp->fd(), bytes, access); !ok) return ok;
  // rename replaces the entry at the name itself: a link there is never followed. A failure
  // (a folder at the name) removes the temporary when `temp` goes.
  return temp->commit(path);
}

}  // namespace

std::expected<void, IoError> write_file_atomically(const std::filesystem::path& path,
                                                   std::string_view bytes, FileAccess access) {
  auto written = write_through_temp(path, bytes, access);
  if (!written) return std::unexpected(written.error().about(path.filename().native()));
  return {};
}

}  // namespace base
