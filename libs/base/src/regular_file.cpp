#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "base/file_io.hpp"
#include "base/owned.hpp"

namespace base {

namespace {

IoError too_large() {
  return IoError{IoKind::InvalidData, 0, "file too large"};
}

IoError not_regular() {
  return IoError{IoKind::InvalidInput, 0, "not a regular file"};
}

std::expected<std::uint64_t, IoError> size_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(IoError::from_errno(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

// Reads from `at` until the end of the file or until `limit` bytes are in `out`.
std::expected<void, IoError> read_from(int fd, std::uint64_t at, std::size_t limit,
                                       std::string& out) {
  char buffer[64 * 1024];
  while (out.size() < limit) {
    const std::size_t want = std::min(sizeof buffer, limit - out.size());
    const ssize_t n = ::pread(fd, buffer, want, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  return {};
}

// Takes a descriptor opened with O_NONBLOCK: answers it in blocking mode when it names a regular
// file, else closes it and answers why: EISDIR for a folder (only a descriptor opened for reading
// can name one; opening a folder for writing fails before), "not a regular file" for the rest.
std::expected<int, IoError> keep_if_regular(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(IoError::from_errno(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return std::unexpected(IoError::from_errno(EISDIR));
    return std::unexpected(not_regular());
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

// The whole file, or at most `max_bytes` bytes of it when a bound is given.
std::expected<std::string, IoError> read_whole(const std::filesystem::path& path,
                                               std::optional<std::size_t> max_bytes) {
  auto fd = open_regular_for_read(path);
  if (!fd) return std::unexpected(fd.error());
  const OwnedFd owned{*fd};
  const auto size = size_of(owned.get());
  if (!size) return std::unexpected(size.error());
  if (max_bytes && *size > *max_bytes) return std::unexpected(too_large());
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(*size));
  // One byte past the bound tells a file that grew while it was read.
  const std::size_t limit = max_bytes ? *max_bytes + 1 : bytes.max_size();
  if (auto read = read_from(owned.get(), 0, limit, bytes); !read) {
    return std::unexpected(read.error());
  }
  if (max_bytes && bytes.size() > *max_bytes) return std::unexpected(too_large());
  return bytes;
}

}  // namespace

std::expected<int, IoError> open_regular_for_read(const std::filesystem::path& path) {
  if (auto ok = check_path(path); !ok) return std::unexpected(ok.error());
  // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  return keep_if_regular(fd);
}

std::expected<std::string, IoError> read_regular_file(const std::filesystem::path& path,
                                                      std::size_t max_bytes) {
  return read_whole(path, max_bytes);
}

std::expected<std::string, IoError> read_regular_file(const std::filesystem::path& path) {
  return read_whole(path, std::nullopt);
}

std::expected<FileTail, IoError> read_regular_file_tail(const std::filesystem::path& path,
                                                        std::size_t max_bytes) {
  auto fd = open_regular_for_read(path);
  if (!fd) return std::unexpected(fd.error());
  const OwnedFd owned{*fd};
  const auto size = size_of(owned.get());
  if (!size) return std::unexpected(size.error());
  const std::uint64_t start = *size > max_bytes ? *size - max_bytes : 0;
  FileTail tail;
  tail.cut = start > 0;
  if (auto read = read_from(owned.get(), start, max_bytes, tail.bytes); !read) {
    return std::unexpected(read.error());
  }
  return tail;
}

std::expected<int, IoError> open_regular_for_write(const std::filesystem::path& path, int flags,
                                                   unsigned mode) {
  if (auto ok = check_path(path); !ok) return std::unexpected(ok.error());
  // O_NONBLOCK makes opening a FIFO fail at once (no reader) instead of waiting for one.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
  if (fd < 0) {
    if (errno == ENXIO) return std::unexpected(not_regular());
    return std::unexpected(IoError::from_errno(errno));
  }
  return keep_if_regular(fd);
}

std::expected<int, IoError> create_new_file(const std::filesystem::path& path, unsigned mode) {
  if (auto ok = check_path(path); !ok) return std::unexpected(ok.error());
  // unlink removes a link itself, never its target; a folder fails with EISDIR and stays.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(IoError::from_errno(errno));
  }
  // O_EXCL: anything that appears at the name meanwhile makes the open fail rather than be
  // written through.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
             static_cast<mode_t>(mode));
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  return keep_if_regular(fd);
}

}  // namespace base
