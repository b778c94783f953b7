#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "base/io_error.hpp"
#include "base/owned.hpp"

// Reading what the setup tool writes to its pipes.
namespace native {

// The size of every read from the tool's pipes.
inline constexpr std::size_t kPipeReadSize = 8 * 1024;

// The body of the thread that drains the tool's standard error: reads `pipe` to its end, closes it
// and answers the text; the empty text when the bytes are not UTF-8, and what was read so far
// when a read fails. Never fails. Any thread.
std::string read_pipe_to_string(base::OwnedFd pipe);

// Splits what comes through a pipe into lines: a line ends at a line feed, which is removed
// together with a carriage return before it; bytes after the last line feed make a last line.
// Does not own the descriptor. One thread.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line; nothing at the end of the data; the error of a failed read (an interrupted
  // read is retried). Blocks until a whole line, the end or an error arrives.
  std::expected<std::optional<std::string>, base::IoError> next();

 private:
  int fd_;
  std::string pending_;
  std::size_t scanned_ = 0;  // bytes of pending_ known to hold no line feed
  bool at_end_ = false;
};

}  // namespace native
