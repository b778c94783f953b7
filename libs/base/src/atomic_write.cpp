#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "base/owned.hpp"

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
// an empty file at the name.
std::expected<void, IoError> fill(OwnedFd& file, std::string_view bytes, FileAccess access) {
  // The umask may have taken the owner's bits away.
  if (access == FileAccess::Private && ::fchmod(file.get(), 0600) != 0) {
    return std::unexpected(IoError::from_errno(errno));
  }
  if (auto ok = write_fully(file.get(), bytes); !ok) return ok;
  if (::fsync(file.get()) != 0) return std::unexpected(IoError::from_errno(errno));
  if (file.close() != 0) return std::unexpected(IoError::from_errno(errno));
  return {};
}

}  // namespace

std::expected<void, IoError> write_file_atomically(const std::filesystem::path& path,
                                                   std::string_view bytes, FileAccess access) {
  if (auto ok = check_path(path); !ok) return ok;
  const std::filesystem::path temp = path.native() + ".tmp";
  auto created = create_new_file(temp, access == FileAccess::Private ? 0600 : 0666);
  if (!created) return std::unexpected(created.error());
  OwnedFd file{*created};
  if (auto ok = fill(file, bytes, access); !ok) {
    file.reset();
    ::unlink(temp.c_str());
    return ok;
  }
  // rename replaces the entry at the name itself: a link there is never followed.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    return std::unexpected(IoError::from_errno(errno));
  }
  return {};
}

}  // namespace base
