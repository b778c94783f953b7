#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "base/file_io.hpp"

namespace base {

namespace {

// Ranges of at least this size bypass the buffer.
constexpr std::size_t kDirectWrite = 1024 * 1024;

}  // namespace

std::expected<FileWriter, IoError> FileWriter::create(const std::filesystem::path& path,
                                                      std::size_t capacity) {
  if (auto ok = check_path(path); !ok) return std::unexpected(ok.error());
  // O_NONBLOCK keeps a FIFO in the way from blocking the open; it is dropped right after.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return FileWriter(fd, capacity);
}

std::expected<FileWriter, IoError> FileWriter::create_new(const std::filesystem::path& path,
                                                          std::size_t capacity) {
  auto fd = create_new_file(path, 0666);
  if (!fd) return std::unexpected(fd.error());
  return FileWriter(*fd, capacity);
}

std::expected<FileWriter, IoError> FileWriter::duplicate(int fd, std::size_t capacity) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(IoError::from_errno(errno));
  return FileWriter(copy, capacity);
}

FileWriter::FileWriter(int fd, std::size_t capacity)
    : fd_(fd), cap_(capacity), buf_(new std::byte[capacity]) {}

FileWriter::FileWriter(FileWriter&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      cap_(o.cap_),
      buf_(std::move(o.buf_)),
      len_(o.len_),
      position_(o.position_) {}

FileWriter& FileWriter::operator=(FileWriter&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
    cap_ = o.cap_;
    buf_ = std::move(o.buf_);
    len_ = o.len_;
    position_ = o.position_;
  }
  return *this;
}

FileWriter::~FileWriter() {
  close();
}

void FileWriter::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::expected<void, IoError> FileWriter::write_through(std::span<const std::byte> data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) return std::unexpected(IoError{IoKind::Other, 0, "failed to write whole buffer"});
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, IoError> FileWriter::write(std::span<const std::byte> data) {
  position_ += data.size();
  // A large range goes straight to the file after what is buffered: copying megabytes into the
  // buffer first would only add a pass over memory, and the file still grows front to back.
  if (len_ + data.size() > cap_ || data.size() >= kDirectWrite) {
    if (auto ok = flush(); !ok) return ok;
  }
  if (data.size() >= kDirectWrite || data.size() >= cap_) return write_through(data);
  std::memcpy(buf_.get() + len_, data.data(), data.size());
  len_ += data.size();
  return {};
}

std::expected<void, IoError> FileWriter::flush() {
  std::size_t len = std::exchange(len_, 0);
  return write_through(std::span(buf_.get(), len));
}

std::expected<void, IoError> FileWriter::sync() {
  if (auto ok = flush(); !ok) return ok;
  if (::fdatasync(fd_) != 0) return std::unexpected(IoError::from_errno(errno));
  return {};
}

}  // namespace base
