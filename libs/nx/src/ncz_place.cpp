#include "ncz_place.hpp"

#include <errno.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "base/owned.hpp"
#include "base/temp_file.hpp"

namespace nx::ncz::detail {

namespace {

std::expected<void, base::IoError> fail(int err) {
  return std::unexpected(base::IoError::from_errno(err));
}

std::expected<void, base::IoError> copy_fd(int in, int out) {
  // sendfile moves the bytes inside the kernel; read/write takes over where it is not supported.
  for (;;) {
    ssize_t n = ::sendfile(out, in, nullptr, 1 << 30);
    if (n > 0) continue;
    if (n == 0) return {};
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOSYS) break;
    return fail(errno);
  }
  static thread_local char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf + off, static_cast<std::size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        return fail(errno);
      }
      off += w;
    }
  }
}

// Copies src to dest with src's permission bits, through a temporary of this copy's own renamed
// over dest once whole. A failed copy removes what it wrote.
std::expected<void, base::IoError> copy_keeping_mode(const std::filesystem::path& src,
                                                     const std::filesystem::path& dest) {
  auto in = base::open_regular_for_read(src);
  if (!in) return std::unexpected(in.error());
  const base::OwnedFd input(*in);
  struct stat st {};
  if (::fstat(input.get(), &st) != 0) return fail(errno);
  const mode_t mode = st.st_mode & 07777;
  const std::string name = dest.filename().native();
  auto temp = base::TempFile::create(dest.parent_path(), ".part", mode);
  if (!temp) return std::unexpected(temp.error().about(name));
  auto copied = copy_fd(input.get(), temp->fd());
  if (copied && ::fchmod(temp->fd(), mode) != 0) copied = fail(errno);
  if (copied) copied = temp->commit(dest);
  if (!copied) return std::unexpected(copied.error().about(name));
  return {};
}

}  // namespace

std::expected<struct ::stat, base::IoError> stat_path(const std::filesystem::path& path) {
  if (auto ok = base::check_path(path); !ok) return std::unexpected(ok.error());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(base::IoError::from_errno(errno));
  return st;
}

std::expected<void, base::IoError> create_dirs(const std::filesystem::path& dir) {
  if (auto ok = base::check_path(dir); !ok) return ok;
  if (dir.empty()) return {};
  auto is_dir = [&] {
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  if (errno == ENOENT) {
    // Make the missing parents first, then this folder; another process may win the race.
    const std::filesystem::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
      if (auto ok = create_dirs(parent); !ok) return ok;
    }
    if (::mkdir(dir.c_str(), 0777) == 0) return {};
  }
  const int err = errno;
  if (is_dir()) return {};
  return fail(err);
}

std::expected<void, base::IoError> place_file(const std::filesystem::path& src,
                                              const std::filesystem::path& dest) {
  if (auto ok = base::check_path(src); !ok) return ok;
  if (auto ok = base::check_path(dest); !ok) return ok;
  struct stat dst_st {};
  const bool dest_exists = ::stat(dest.c_str(), &dst_st) == 0;
  if (dest_exists) {
    auto src_st = stat_path(src);
    if (!src_st) return std::unexpected(src_st.error());
    if (src_st->st_size == dst_st.st_size) return {};
  }
  if (auto ok = create_dirs(dest.parent_path()); !ok) return ok;
  struct stat lst {};
  if (::lstat(dest.c_str(), &lst) == 0 && ::unlink(dest.c_str()) != 0) return fail(errno);
  if (::link(src.c_str(), dest.c_str()) == 0) return {};
  return copy_keeping_mode(src, dest);
}

}  // namespace nx::ncz::detail
