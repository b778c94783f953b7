#include "native/monitor_perf.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <nx/utf8.hpp>
#include <string>
#include <thread>

#include "native/perf_line.hpp"

namespace native {

namespace {

constexpr std::string_view HELLO = R"({"engine":"quorvan-native","t":"hello"})";
constexpr std::string_view RUNNING = R"({"program_id":"0100152000022000","t":"running"})";

// What the monitor keeps between passes.
struct MonitorState {
  std::uint64_t pos = 0;  // everything before this offset has been read
  std::string pending;    // a line whose line feed has not been read yet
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

void handle_line(lib::AppHandle& app, MonitorState& state, std::string_view bytes) {
  const std::string text = nx::lossy_utf8(bytes);
  auto sample = parse_perf_line(text);
  if (!sample) return;
  if (!state.running) {
    app.emit("engine://event", std::string(RUNNING));
    state.running = true;
  }
  app.emit("engine://event", perf_event(*sample));
}

// One pass: reads the lines appended since the last one.
void read_pass(lib::AppHandle& app, const std::filesystem::path& log_path, MonitorState& state) {
  PassFile file(::open(log_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) return;  // not there yet
  struct stat info;
  const std::uint64_t size =
      ::fstat(file.fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (size < state.pos) {
    // Truncated or replaced by a shorter file: start over, the half line is gone too.
    state.pos = 0;
    state.pending.clear();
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
      state.pending.append(start, piece_end);
      start = piece_end;
      if (lf == nullptr) break;  // a half line: the rest comes with later reads or passes
      state.pending.pop_back();  // the line feed
      handle_line(app, state, state.pending);
      state.pending.clear();
    }
  }
}

}  // namespace

void monitor_perf(lib::AppHandle& app, std::filesystem::path log_path, ExitReceiver exit_rx,
                  MonitorOptions options) {
  app.emit("engine://event", std::string(HELLO));
  MonitorState state;
  while (!exit_rx.wait_for(options.poll)) {
    read_pass(app, log_path, state);
  }
}

void start_monitor(lib::AppHandle& app, std::filesystem::path log_path, ExitReceiver exit_rx,
                   MonitorOptions options) {
  std::thread([&app, log_path = std::move(log_path), exit_rx = std::move(exit_rx),
               options]() mutable {
    monitor_perf(app, std::move(log_path), std::move(exit_rx), options);
  }).detach();
}

}  // namespace native
