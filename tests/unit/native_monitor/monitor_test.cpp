#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "native/monitor_perf.hpp"
#include "recording_app.hpp"
#include "temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kHello = R"({"engine":"quorvan-native","t":"hello"})";
constexpr const char* kRunning = R"({"program_id":"0100152000022000","t":"running"})";

std::string perf(const char* fps, const char* frametime, const char* speed) {
  return std::string(R"({"fps":)") + fps + R"(,"frametime_ms":)" + frametime + R"(,"speed":)" +
         speed + R"(,"t":"perf"})";
}

// Counts the monitor's passes over its log from the moment it is made: each pass opens the file
// and closes it without writing (the test's own appends close it after writing). Opens are
// watched too, so that two passes never give two identical events in a row, which inotify would
// fold into one.
class PassCounter {
 public:
  explicit PassCounter(const fs::path& file) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0) << file;
  }
  ~PassCounter() { ::close(fd_); }
  PassCounter(const PassCounter&) = delete;
  PassCounter& operator=(const PassCounter&) = delete;

  // Waits until `count` more passes have closed the file; false after 60 s. A pass that was
  // under way when the counter was made may be the first: wait for two to know that one whole
  // pass came after.
  bool wait_for(int count) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (closes_ < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_CLOSE_NOWRITE) ++closes_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    closes_ -= count;
    return true;
  }

 private:
  int fd_;
  int closes_ = 0;
};

// A monitor on its own thread, as a Native launch starts it, over a runtime log in a fixture.
class MonitorTest : public ::testing::Test {
 protected:
  void start(std::chrono::milliseconds poll = 20ms) {
    auto [tx, rx] = native::make_exit_signal();
    exit_tx_.emplace(std::move(tx));
    native::MonitorOptions options;
    options.poll = poll;
    thread_ = std::thread(native::monitor_perf, std::ref(app_), log_, std::move(rx), options);
  }

  void TearDown() override {
    exit_tx_.reset();  // a dropped sender ends the monitor too
    if (thread_.joinable()) thread_.join();
  }

  void append(std::string_view bytes) {
    fs::create_directories(log_.parent_path());
    std::ofstream(log_, std::ios::binary | std::ios::app) << bytes;
  }

  std::vector<std::string> events_after(std::size_t count) {
    EXPECT_TRUE(app_.wait_for("engine://event", count, 60s));
    return app_.payloads("engine://event");
  }

  testing_support::TempDir tmp_;
  fs::path log_ = tmp_ / "data" / "lumenforge" / "log" / "suyu_log.txt";
  testing_support::RecordingApp app_;
  std::optional<native::ExitSender> exit_tx_;
  std::thread thread_;
};

TEST_F(MonitorTest, LogCreatedLateIsReadFromItsStart) {
  start();
  EXPECT_EQ(events_after(1), std::vector<std::string>{kHello});
  // A pass over a missing file leaves nothing to wait for: this is time for a few passes (20 ms
  // apart) to find no file before it appears.
  std::this_thread::sleep_for(100ms);
  append("boot line\nPERF game_fps=59.9 frametime_ms=16.7 speed=1\n");
  EXPECT_EQ(events_after(3),
            (std::vector<std::string>{kHello, kRunning, perf("59.9", "16.7", "100")}));
  append("PERF frametime_ms=20 speed=0.75 game_fps=50\n");
  EXPECT_EQ(events_after(4),
            (std::vector<std::string>{kHello, kRunning, perf("59.9", "16.7", "100"),
                                      perf("50", "20", "75")}));
}

TEST_F(MonitorTest, HalfLineIsJoinedAcrossPasses) {
  start();
  append("PERF game_fps=30 frame");
  ASSERT_TRUE(PassCounter(log_).wait_for(3));  // passes see the half line
  EXPECT_EQ(app_.payloads("engine://event"), std::vector<std::string>{kHello});
  append("time_ms=33.3 speed=0.5\n");
  EXPECT_EQ(events_after(3),
            (std::vector<std::string>{kHello, kRunning, perf("30", "33.3", "50")}));
}

TEST_F(MonitorTest, ShorterLogIsReadAgainWithoutASecondRunning) {
  start();
  append("PERF game_fps=60 frametime_ms=16.6 speed=1\nsome other long line of the runtime\n");
  PassCounter passes(log_);
  ASSERT_EQ(events_after(3).size(), 3u);
  ASSERT_TRUE(passes.wait_for(1));  // the pass that read the long file is over
  // Replaced by a shorter file: its content comes again from offset 0.
  std::ofstream(log_, std::ios::binary | std::ios::trunc)
      << "PERF game_fps=1 frametime_ms=2 speed=3\n";
  EXPECT_EQ(events_after(4), (std::vector<std::string>{kHello, kRunning, perf("60", "16.6", "100"),
                                                       perf("1", "2", "300")}));
}

TEST_F(MonitorTest, ExitSignalEndsItWithNothingMore) {
  append("PERF game_fps=60 frametime_ms=16.6 speed=1\n");
  // A long pause, so ending at once stands apart from ending at the next pass even on a machine
  // whose cores are busy three times over (the first pass comes after one pause too, so a longer
  // one would slow the test down).
  start(4s);
  ASSERT_EQ(events_after(3).size(), 3u);
  const auto fired_at = std::chrono::steady_clock::now();
  exit_tx_->fire();
  thread_.join();
  EXPECT_LT(std::chrono::steady_clock::now() - fired_at, 2s) << "ends at once, not next pass";
  append("PERF game_fps=1 frametime_ms=1 speed=1\n");
  EXPECT_EQ(app_.payloads("engine://event").size(), 3u);  // its thread has ended
}

// A FIFO or a device at the log's place is passed over like a missing log: the monitor neither
// waits for a writer nor reads without end, and ends at the exit signal.
TEST_F(MonitorTest, LogThatIsNoRegularFileIsPassedOver) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(log_.parent_path());
    fs::remove(log_);
    c.make(log_);
    PassCounter passes(log_);
    auto [tx, rx] = native::make_exit_signal();
    native::MonitorOptions options;
    options.poll = 20ms;
    // Shared with the monitor's thread, which a failure leaves behind.
    auto app = std::make_shared<testing_support::RecordingApp>();
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> end = ended->get_future();
    std::thread([app, ended, log = log_, rx = std::move(rx), options]() mutable {
      native::monitor_perf(*app, log, std::move(rx), options);
      ended->set_value();
    }).detach();
    ASSERT_TRUE(app->wait_for("engine://event", 1, 60s));
    EXPECT_TRUE(passes.wait_for(3));  // passes over the log
    tx.fire();
    if (end.wait_for(60s) != std::future_status::ready) {
      ADD_FAILURE() << "the monitor is stuck in the log";
      continue;
    }
    EXPECT_EQ(app->payloads("engine://event"), std::vector<std::string>{kHello});
  }
}

// A line longer than 1 MiB is dropped whole, also when it grows across passes; the lines after it
// are read as usual.
TEST_F(MonitorTest, LineOverOneMebibyteIsDropped) {
  constexpr std::size_t kMib = 1024 * 1024;
  auto line = [](std::string items, std::size_t length) {
    items.resize(length, 'x');
    return items + "\n";
  };
  append(line("PERF game_fps=1 frametime_ms=1 speed=1 ", kMib));
  append(line("PERF game_fps=2 frametime_ms=2 speed=2 ", kMib + 1));
  append("PERF game_fps=3 frametime_ms=3 speed=3\n");
  start();
  EXPECT_EQ(events_after(4), (std::vector<std::string>{kHello, kRunning, perf("1", "1", "100"),
                                                       perf("3", "3", "300")}));

  const std::string grows = line("PERF game_fps=4 frametime_ms=4 speed=4 ", kMib + 100);
  append(grows.substr(0, kMib / 2));
  ASSERT_TRUE(PassCounter(log_).wait_for(2));  // a pass sees the first half
  append(grows.substr(kMib / 2));
  append("PERF game_fps=5 frametime_ms=5 speed=5\n");
  EXPECT_EQ(events_after(5),
            (std::vector<std::string>{kHello, kRunning, perf("1", "1", "100"),
                                      perf("3", "3", "300"), perf("5", "5", "500")}));
}

// The one test with the real 500 ms pause: a line written in two halves more than a pause apart.
TEST_F(MonitorTest, RealPollJoinsAHalfLineAfterMoreThanAPause) {
  start(native::MonitorOptions{}.poll);
  append("PERF game_fps=30 ");
  ASSERT_TRUE(PassCounter(log_).wait_for(2));  // a whole pass and a pause with the half line
  append("frametime_ms=33.3 speed=1\n");
  EXPECT_EQ(events_after(3),
            (std::vector<std::string>{kHello, kRunning, perf("30", "33.3", "100")}));
}

}  // namespace
