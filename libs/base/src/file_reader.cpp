#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/file_io.hpp"

namespace base {

std::expected<void, IoError> check_path(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) return std::unexpected(IoError::nul_in_path());
  return {};
}

std::expected<FileReader, IoError> FileReader::open(const std::filesystem::path& path,
                                                    std::size_t capacity) {
  auto fd = open_regular_for_read(path);
  if (!fd) return std::unexpected(fd.error());
  return FileReader(*fd, capacity);
}

FileReader::FileReader(int fd, std::size_t capacity)
    : fd_(fd), cap_(std::max<std::size_t>(capacity, 1)), buf_(new std::byte[cap_]) {}

FileReader::FileReader(FileReader&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      cap_(o.cap_),
      buf_(std::move(o.buf_)),
      buf_begin_(o.buf_begin_),
      buf_end_(o.buf_end_),
      pos_(o.pos_) {}

FileReader& FileReader::operator=(FileReader&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    cap_ = o.cap_;
    buf_ = std::move(o.buf_);
    buf_begin_ = o.buf_begin_;
    buf_end_ = o.buf_end_;
    pos_ = o.pos_;
  }
  return *this;
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::uint64_t, IoError> FileReader::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::unexpected(IoError::from_errno(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

void FileReader::seek(std::uint64_t position) {
  pos_ = position;
  buf_begin_ = buf_end_ = 0;
}

std::expected<std::size_t, IoError> FileReader::pread_some(std::span<std::byte> dst,
                                                           std::uint64_t at) {
  // Offsets beyond what off_t holds are past any real file's end.
  if (at > static_cast<std::uint64_t>(INT64_MAX)) return 0;
  ssize_t n = ::pread(fd_, dst.data(), dst.size(), static_cast<off_t>(at));
  if (n < 0) return std::unexpected(IoError::from_errno(errno));
  return static_cast<std::size_t>(n);
}

std::expected<std::size_t, IoError> FileReader::read(std::span<std::byte> dst) {
  if (dst.empty()) return 0;
  if (buf_begin_ == buf_end_) {
    if (dst.size() >= cap_) {
      auto n = pread_some(dst, pos_);
      if (n) pos_ += *n;
      return n;
    }
    auto n = pread_some(std::span(buf_.get(), cap_), pos_);
    if (!n) return n;
    buf_begin_ = 0;
    buf_end_ = *n;
  }
  std::size_t n = std::min(dst.size(), buf_end_ - buf_begin_);
  std::memcpy(dst.data(), buf_.get() + buf_begin_, n);
  buf_begin_ += n;
  pos_ += n;
  return n;
}

std::expected<void, IoError> FileReader::read_exact(std::span<std::byte> dst) {
  return read_until_full(dst, [this](std::span<std::byte> rest) { return read(rest); });
}

}  // namespace base
