#include "prepare/detail/copy_file.hpp"

#include <errno.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "base/owned.hpp"
#include "base/temp_file.hpp"
#include "paths/file_ops.hpp"

namespace prepare {

namespace {

std::unexpected<base::IoError> last_error() {
  return std::unexpected(base::IoError::from_errno(errno));
}

bool is_folder(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes all `size` bytes of `in` to `out`: sendfile where the kernel can, read and write where it
// cannot (some file systems refuse sendfile).
std::expected<void, base::IoError> pump(int in, int out, std::uint64_t size) {
  std::uint64_t left = size;
  while (left > 0) {
    ssize_t n = ::sendfile(out, in, nullptr, left > (1u << 30) ? (1u << 30) : left);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL || errno == ENOSYS) break;
      return last_error();
    }
    if (n == 0) return {};  // the source became shorter while it was copied
    left -= static_cast<std::uint64_t>(n);
  }
  if (left == 0) return {};
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return {};
    for (ssize_t written = 0; written < n;) {
      ssize_t w = ::write(out, buffer + written, static_cast<std::size_t>(n - written));
      if (w < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      written += w;
    }
  }
}

}  // namespace

std::expected<void, base::IoError> make_dirs(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  if (auto ok = base::check_path(dir); !ok) return ok;
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  const int first = errno;
  if (first == EEXIST && is_folder(dir)) return {};
  if (first != ENOENT) return std::unexpected(base::IoError::from_errno(first));
  const std::filesystem::path parent = dir.parent_path();
  if (parent != dir) {
    if (auto ok = make_dirs(parent); !ok) return ok;
  }
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  if (errno == EEXIST && is_folder(dir)) return {};
  return last_error();
}

std::expected<void, base::IoError> copy_contents(const std::filesystem::path& source,
                                                 const std::filesystem::path& target) {
  if (auto ok = base::check_path(target); !ok) return ok;
  auto in_fd = base::open_regular_for_read(source);
  if (!in_fd) return std::unexpected(in_fd.error());
  base::OwnedFd in{*in_fd};
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return last_error();
  auto created = base::create_new_file(target, 0600);
  if (!created) return std::unexpected(created.error());
  base::OwnedFd out{*created};
  if (auto ok = pump(in.get(), out.get(), static_cast<std::uint64_t>(st.st_size)); !ok) return ok;
  // The mode is set after the data, so the umask does not change the copied permission bits.
  if (::fchmod(out.get(), st.st_mode & 07777) != 0) return last_error();
  if (out.close() != 0) return last_error();
  return {};
}

std::expected<void, base::IoError> copy_file(const std::filesystem::path& source,
                                             const std::filesystem::path& target) {
  if (auto ok = base::check_path(target); !ok) return ok;
  if (auto ok = make_dirs(target.parent_path()); !ok) return ok;
  // One copy of a key file at a time, in this process or another: a second one fails at once
  // rather than delete the file the first one has just copied (see below).
  auto lock = base::OutputLock::acquire(target);
  if (!lock) {
    if (base::held_elsewhere(lock.error())) return std::unexpected(lock.error());
    return std::unexpected(lock.error().about(target.filename().native()));
  }
  // The bytes go to a temporary of this copy's own, renamed over the target only once whole: a
  // full disk leaves no partial key file at the name, and an entry there (a link, a FIFO) is
  // replaced itself.
  auto copied = paths::copy_file_with_mode(source, target);
  if (copied) return {};
  // A failed copy takes the old target away as well, so a stale key file is never taken for a
  // fresh one. unlink takes a link itself away, never what it points at.
  if (::unlink(target.c_str()) != 0 && errno != ENOENT && errno != EISDIR) {
    return std::unexpected(base::IoError::from_errno(errno).about(target.filename().native()));
  }
  return copied;
}

}  // namespace prepare
