#include "engine/pump.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "engine/detail/events.hpp"
#include "engine/detail/protocol.hpp"
#include "json/escape.hpp"

namespace engine {

namespace {

// The pumps started by start_pump that have not ended. Never destroyed: detached pumps may still
// run while the process ends.
struct PumpCount {
  std::mutex mutex;
  std::condition_variable idle;
  int running = 0;
};

PumpCount& pump_count() {
  static auto* count = new PumpCount();
  return *count;
}

void write_line(int fd, std::string_view bytes) {
  // One write() per line: O_APPEND puts it whole at the end. A short write (a full disk) loses the
  // rest of the line rather than splitting it around another appender's line.
  while (::write(fd, bytes.data(), bytes.size()) < 0 && errno == EINTR) {
  }
}

class LineHandler {
 public:
  LineHandler(contract::AppHandle& app, int log_fd) : app_(app), log_fd_(log_fd) {}

  // `raw` is one line as read, its line feed included when it had one. It may be changed.
  void handle(std::string& raw) {
    std::string* text = &raw;
    if (!base::is_valid_utf8(raw)) {
      decoded_ = base::lossy_utf8(raw);
      text = &decoded_;
    }
    std::size_t end = text->size();
    while (end > 0 && ((*text)[end - 1] == '\n' || (*text)[end - 1] == '\r'))
      --end;
    text->resize(end);

    if (text->starts_with(kStructuredMarker)) {
      if (auto value = parse_structured_line(*text)) {
        app_.emit(kEvent, relay_json(*value));
        return;
      }
    }
    if (log_fd_ >= 0) {
      text->push_back('\n');
      write_line(log_fd_, *text);
      text->pop_back();
    }
    app_.emit(kLog, json::quote(*text));
  }

 private:
  contract::AppHandle& app_;
  int log_fd_;
  std::string decoded_;
};

// engine.log for appending, or an invalid base::OwnedFd. Only a regular file is taken, and the open
// never waits: a FIFO in its place would otherwise hold the pump before its first read, the
// engine's pipe would fill and the engine would stall; a device would swallow the lines. A link at
// the name is not followed: the lines never land outside the logs folder.
base::OwnedFd open_engine_log(const std::filesystem::path& engine_log) {
  auto fd =
      base::open_regular_for_write(engine_log, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666);
  return base::OwnedFd(fd ? *fd : -1);
}

// Reads and discards the rest of the stream, so that the engine never blocks on a full pipe.
void drain(int stream) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(stream, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

void pump_lines(int stream, LineHandler& handler) {
  char buffer[8192];
  std::string line;
  for (;;) {
    const ssize_t n = ::read(stream, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    const char* start = buffer;
    const char* const end = buffer + n;
    while (start < end) {
      const char* lf = static_cast<const char*>(std::memchr(start, '\n', end - start));
      if (lf == nullptr) {
        line.append(start, end);
        break;
      }
      line.append(start, lf + 1);
      handler.handle(line);
      line.clear();
      start = lf + 1;
    }
  }
  if (!line.empty()) handler.handle(line);
}

}  // namespace

void pump_output(contract::AppHandle& app, base::OwnedFd stream,
                 const std::filesystem::path& engine_log) {
  const base::OwnedFd log = open_engine_log(engine_log);
  LineHandler handler(app, log.get());
  try {
    pump_lines(stream.get(), handler);
  } catch (...) {
    // A line too long for the memory, or an event that could not be made: nothing may leave the
    // pump's thread, and the engine must still be able to write.
    drain(stream.get());
  }
}

void start_pump(contract::AppHandle& app, base::OwnedFd stream, std::filesystem::path engine_log,
                const process::ThreadStart& start_thread) {
  PumpCount& count = pump_count();
  {
    std::lock_guard lock(count.mutex);
    ++count.running;
  }
  start_thread([&app, stream = std::move(stream), engine_log = std::move(engine_log)]() mutable {
    pump_output(app, std::move(stream), engine_log);
    PumpCount& count = pump_count();
    {
      std::lock_guard lock(count.mutex);
      --count.running;
    }
    count.idle.notify_all();
  });
}

void wait_for_pumps() {
  PumpCount& count = pump_count();
  std::unique_lock lock(count.mutex);
  count.idle.wait(lock, [&count] { return count.running == 0; });
}

}  // namespace engine
