#include "native/detail/pipe_text.hpp"

#include <unistd.h>

#include <cerrno>

#include "base/utf8.hpp"
#include "process/process.hpp"

namespace native {

namespace {

// One read of at most kPipeReadSize bytes appended to `out`: the count (0 at the end), or -1
// with errno set. An interrupted read is retried.
ssize_t read_some(int fd, std::string& out) {
  const std::size_t old_size = out.size();
  out.resize(old_size + kPipeReadSize);
  ssize_t n;
  do {
    n = ::read(fd, out.data() + old_size, kPipeReadSize);
  } while (n < 0 && errno == EINTR);
  const int err = errno;
  out.resize(old_size + static_cast<std::size_t>(n > 0 ? n : 0));
  errno = err;
  return n;
}

}  // namespace

std::string read_pipe_to_string(base::OwnedFd pipe) {
  std::string text;
  (void)process::read_to_end(pipe.get(), text);
  pipe.reset();
  if (!base::is_valid_utf8(text)) return {};
  return text;
}

std::expected<std::optional<std::string>, base::IoError> LineReader::next() {
  for (;;) {
    const std::size_t lf = pending_.find('\n', scanned_);
    if (lf != std::string::npos) {
      std::size_t end = lf;
      if (end > 0 && pending_[end - 1] == '\r') --end;
      std::string line = pending_.substr(0, end);
      pending_.erase(0, lf + 1);
      scanned_ = 0;
      return line;
    }
    scanned_ = pending_.size();
    if (at_end_) {
      if (pending_.empty()) return std::nullopt;
      std::string line = std::move(pending_);
      pending_.clear();
      scanned_ = 0;
      return line;
    }
    const ssize_t n = read_some(fd_, pending_);
    if (n < 0) return std::unexpected(base::IoError::from_errno(errno));
    if (n == 0) at_end_ = true;
  }
}

}  // namespace native
