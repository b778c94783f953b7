#include "native/monitor_perf.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "native/detail/perf_line.hpp"

namespace native {

namespace {

constexpr std::string_view kHello = R"({"engine":"quorvan-native","t":"hello"})";
constexpr std::string_view kRunning = R"({"program_id":"0100152000022000","t":"running"})";

// The longest line kept, line feed not counted. A longer one is dropped whole: no performance
// line comes near it, and a file without line feeds must not grow the pending bytes without end.
constexpr std::size_t kMaxLine = 1024 * 1024;

// What the monitor keeps between passes.
struct MonitorState {
  std::uint64_t pos = 0;  // everything before this offset has been read
  std::string pending;    // a line whose line feed has not been read yet, line feed not included
  bool overlong = false;  // the current line passed kMaxLine: its bytes are dropped up to its end
  bool running = false;   // "running" was emitted
};

// An open descriptor for the length of one pass.
struct PassFile {
  explicit PassFile(int fd) : fd(fd) {}
  ~PassFile() {
    if (fd >= 0) ::close(fd);
  }
  PassFile(const PassFile&) = delete;
  PassFile& operator=(const PassFile&) = delete;
  int fd;
};

void handle_line(contract::AppHandle& app, MonitorState& state, std::string_view bytes) {
  const std::string text = base::lossy_utf8(bytes);
  auto sample = parse_perf_line(text);
  if (!sample) return;
  if (!state.running) {
    app.emit("engine://event", std::string(kRunning));
    state.running = true;
  }
  app.emit("engine://event", perf_event(*sample));
}

// Starts the next line over.
void drop_pending(MonitorState& state) {
  state.pending.clear();
  state.overlong = false;
}

// Adds the bytes of the current line, unless that makes it longer than kMaxLine.
void add_to_line(MonitorState& state, const char* start, const char* end) {
  if (state.overlong) return;
  if (state.pending.size() + static_cast<std::size_t>(end - start) > kMaxLine) {
    state.pending.clear();
    state.overlong = true;
    return;
  }
  state.pending.append(start, end);
}

// One pass: reads the lines appended since the last one.
void read_pass(contract::AppHandle& app, const std::filesystem::path& log_path,
               MonitorState& state) {
  // A regular file only, opened without waiting: a FIFO would hold the monitor past the end of
  // the run, a device such as /dev/zero would be read without end.
  auto opened = base::open_regular_for_read(log_path);
  if (!opened) return;  // not there yet, or nothing the monitor reads
  PassFile file(*opened);
  struct stat info;
  const std::uint64_t size =
      ::fstat(file.fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (size < state.pos) {
    // Truncated or replaced by a shorter file: start over, the half line is gone too.
    state.pos = 0;
    drop_pending(state);
  }
  if (::lseek(file.fd, static_cast<off_t>(state.pos), SEEK_SET) < 0) return;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // end of file or a read error: the next pass goes on from `pos`
    const char* start = buffer;
    const char* const end = buffer + n;
    while (start < end) {
      const char* lf = static_cast<const char*>(std::memchr(start, '\n', end - start));
      const char* piece_end = lf == nullptr ? end : lf + 1;
      state.pos += static_cast<std::uint64_t>(piece_end - start);
      add_to_line(state, start, lf == nullptr ? end : lf);
      start = piece_end;
      if (lf == nullptr) break;  // a half line: the rest comes with later reads or passes
      if (!state.overlong) handle_line(app, state, state.pending);
      drop_pending(state);
    }
  }
}

}  // namespace

void monitor_perf(contract::AppHandle& app, std::filesystem::path log_path, ExitReceiver exit_rx,
                  MonitorOptions options) {
  app.emit("engine://event", std::string(kHello));
  MonitorState state;
  while (!exit_rx.wait_for(options.poll)) {
    try {
      read_pass(app, log_path, state);
    } catch (...) {
      // Out of memory in a pass: passed over like a failed read, from the next line on.
      drop_pending(state);
    }
  }
}

void start_monitor(contract::AppHandle& app, std::filesystem::path log_path, ExitReceiver exit_rx,
                   MonitorOptions options, const process::ThreadStart& start_thread) {
  start_thread(
      [&app, log_path = std::move(log_path), exit_rx = std::move(exit_rx), options]() mutable {
        try {
          monitor_perf(app, std::move(log_path), std::move(exit_rx), options);
        } catch (...) {
          // Nothing may leave a detached thread (it would end the launcher); the run goes on
          // without its performance figures.
        }
      });
}

}  // namespace native
