#include "logs/logs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <string>

#include "base/file_io.hpp"

namespace logs {
namespace {

// The process-wide log state. One lock guards the path and the clock, and is held from opening
// the file until the line is written and the file closed, so lines of different threads never mix.
struct LogState {
  std::mutex lock;
  std::optional<std::filesystem::path> path;  // nothing until init_log: no log at all
  Clock clock = [] { return std::chrono::system_clock::now(); };
};

// Built on first use, so a module that logs during static initialisation still finds it.
LogState& log_state() {
  static LogState state;
  return state;
}

// Whole seconds since the Unix epoch; a clock set before the epoch reads as 0.
long long seconds_since_epoch(std::chrono::system_clock::time_point now) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  return seconds < 0 ? 0 : seconds;
}

std::string format_line(long long seconds, std::string_view text) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, seconds);
  std::string line;
  line.reserve(text.size() + 32);
  line += '[';
  line.append(digits, end);
  line += "] ";
  line += text;
  line += '\n';
  return line;
}

// Writes all of `bytes`, retrying after interruptions; any other failure loses the rest.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

void init_log(const std::filesystem::path& path) {
  // Keep one generation: whatever stands at the log's path (a link itself, dangling or not) moves
  // aside. A failed rename is ignored, and the new run then appends to the existing file.
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0) {
    std::filesystem::path old = path;
    old.replace_extension("old.log");
    std::rename(path.c_str(), old.c_str());
  }
  {
    LogState& state = log_state();
    std::lock_guard guard(state.lock);
    state.path = path;
  }
  log_line("Quorvan launcher avviato");
}

void log_line(std::string_view text) {
  LogState& state = log_state();
  std::lock_guard guard(state.lock);
  if (!state.path) return;
  const std::string line = format_line(seconds_since_epoch(state.clock()), text);
  // The file is opened for every line, so a log deleted while the launcher runs comes back. It is
  // opened without blocking: a FIFO in its place must not stop a thread that holds the lock. A link
  // at the name is not followed, so no line lands outside the logs folder.
  const auto fd =
      base::open_regular_for_write(*state.path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666);
  if (!fd) return;
  write_all(*fd, line);
  ::close(*fd);
}

std::optional<std::filesystem::path> current_log_path() {
  LogState& state = log_state();
  std::lock_guard guard(state.lock);
  return state.path;
}

void set_clock(Clock clock) {
  LogState& state = log_state();
  std::lock_guard guard(state.lock);
  state.clock = std::move(clock);
}

}  // namespace logs
