#include "native/detail/content_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/file_io.hpp"
#include "base/owned.hpp"
#include "base/utf8.hpp"
#include "paths/file_ops.hpp"

namespace native {

namespace {

// The chunk a plain read/write copy moves at a time.
constexpr std::size_t kCopyChunk = 1 << 20;

bool same_length_and_mtime(const std::filesystem::path& src, const std::filesystem::path& dst) {
  struct stat a {};
  struct stat b {};
  if (::stat(src.c_str(), &a) != 0 || ::stat(dst.c_str(), &b) != 0) return false;
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::expected<void, base::IoError> copy_with_read_write(int in, int out) {
  auto buffer = std::make_unique<char[]>(kCopyChunk);
  for (;;) {
    const ssize_t n = ::read(in, buffer.get(), kCopyChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(base::IoError::from_errno(errno));
    }
    if (n == 0) return {};
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.get() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(base::IoError::from_errno(errno));
      }
      done += w;
    }
  }
}

// Copies the rest of `in` to `out`, in the kernel where it can (no bytes through user space, and
// a shared extent on file systems that offer one).
std::expected<void, base::IoError> copy_contents(int in, int out) {
  bool copied_any = false;
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kCopyChunk * 64, 0);
    if (n > 0) {
      copied_any = true;
      continue;
    }
    if (n == 0) return {};
    if (errno == EINTR) continue;
    const bool unsupported =
        errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP;
    if (copied_any || !unsupported) return std::unexpected(base::IoError::from_errno(errno));
    return copy_with_read_write(in, out);
  }
}

std::expected<void, base::IoError> copy_to_new_file(const std::filesystem::path& src,
                                                    const std::filesystem::path& dst) {
  auto in_fd = base::open_regular_for_read(src);
  if (!in_fd) return std::unexpected(in_fd.error());
  base::OwnedFd in(*in_fd);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return std::unexpected(base::IoError::from_errno(errno));
  const mode_t bits = st.st_mode & 07777;
  base::OwnedFd out(::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, bits));
  if (out.get() < 0) return std::unexpected(base::IoError::from_errno(errno));
  auto result = copy_contents(in.get(), out.get());
  // The umask may have narrowed the bits given at creation.
  if (result && ::fchmod(out.get(), bits) != 0) {
    result = std::unexpected(base::IoError::from_errno(errno));
  }
  if (out.close() != 0 && result && errno != EINTR) {
    result = std::unexpected(base::IoError::from_errno(errno));
  }
  if (!result) ::unlink(dst.c_str());
  return result;
}

}  // namespace

std::expected<void, base::IoError> place_content_file(const std::filesystem::path& src,
                                                      const std::filesystem::path& dst) {
  if (auto ok = base::check_path(src); !ok) return ok;
  if (auto ok = base::check_path(dst); !ok) return ok;
  if (auto made = paths::create_dir_all(dst.parent_path()); !made) return made;

  if (same_length_and_mtime(src, dst)) return {};

  if (::unlink(dst.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(base::IoError::from_errno(errno));
  }
  // The link goes to the file that `src` names, not to a symbolic link that a relative target
  // would break.
  if (::linkat(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  return copy_to_new_file(src, dst);
}

std::optional<std::filesystem::path> content_file_name(const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

std::vector<std::string> dlc_target_names(const std::vector<std::string>& dlc) {
  std::vector<std::string> names;
  names.reserve(dlc.size());
  for (const std::string& entry : dlc) {
    if (auto name = content_file_name(entry)) names.push_back(base::lossy_utf8(name->native()));
  }
  return names;
}

}  // namespace native
