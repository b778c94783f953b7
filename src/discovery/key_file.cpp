#include "discovery/key_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "base/file_io.hpp"
#include "base/io_error.hpp"
#include "base/owned.hpp"
#include "base/utf8.hpp"
#include "discovery/detail/names.hpp"
#include "nx/error.hpp"

namespace discovery {

namespace {

// Splits the bytes read so far into whole lines and feeds each to the key-line parser.
class KeyLineReader {
 public:
  // Takes the lines completed by `chunk`; fails on the first bad line. The search for a line
  // feed resumes where the previous one stopped, so a long line costs no more than its length.
  std::expected<void, nx::NxError> feed(std::string_view chunk) {
    pending_.append(chunk);
    std::size_t start = 0;
    for (auto lf = pending_.find('\n', searched_); lf != std::string::npos;
         lf = pending_.find('\n', start)) {
      std::string_view line(pending_.data() + start, lf - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (auto done = take_line(line); !done) return done;
      start = lf + 1;
    }
    pending_.erase(0, start);
    searched_ = pending_.size();
    if (pending_.size() > kMaxLineBytes) return std::unexpected(too_long());
    return {};
  }

  // Takes the last line when the file does not end with a line feed.
  std::expected<void, nx::NxError> finish() {
    if (pending_.empty()) return {};
    std::string_view line = pending_;
    if (line.ends_with('\r')) line.remove_suffix(1);
    return take_line(line);
  }

  nx::firmware::KeySet take_keys() { return std::move(keys_); }

 private:
  // No key line comes near this; a longer one is a malformed file, not something to collect.
  static constexpr std::size_t kMaxLineBytes = 64 * 1024;

  nx::NxError too_long() const { return nx::NxError::key_file(line_number_ + 1, "line too long"); }

  std::expected<void, nx::NxError> take_line(std::string_view line) {
    if (line.size() > kMaxLineBytes) return std::unexpected(too_long());
    if (!base::is_valid_utf8(line)) {
      return std::unexpected(nx::NxError::io(
          base::IoError{base::IoKind::InvalidData, 0, "stream did not contain valid UTF-8"}));
    }
    auto entry = nx::firmware::parse_key_line(line, ++line_number_);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (*entry) keys_.insert_or_assign(std::move((*entry)->name), std::move((*entry)->value));
    return {};
  }

  std::string pending_;
  std::size_t searched_ = 0;  // bytes of pending_ known to hold no line feed
  std::uint64_t line_number_ = 0;
  nx::firmware::KeySet keys_;
};

}  // namespace

std::expected<nx::firmware::KeySet, std::string> read_key_file(const std::filesystem::path& path) {
  if (has_nul(path.native())) return std::unexpected(base::IoError::nul_in_path().text());
  // Only a regular file, opened without blocking: a pipe or device named like a key file gives an
  // answer at once instead of waiting for a writer or never ending.
  const auto opened = base::open_regular_for_read(path);
  if (!opened) {
    // A folder opens and then fails to read, so its error is worded as a read error.
    if (opened.error().code == EISDIR)
      return std::unexpected(nx::NxError::io(opened.error()).text());
    return std::unexpected(opened.error().text());
  }
  const base::OwnedFd fd(*opened);
  KeyLineReader lines;
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(nx::NxError::io(base::IoError::from_errno(errno)).text());
    }
    if (n == 0) break;
    if (auto fed = lines.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !fed) {
      return std::unexpected(fed.error().text());
    }
  }
  if (auto last = lines.finish(); !last) return std::unexpected(last.error().text());
  return lines.take_keys();
}

}  // namespace discovery
