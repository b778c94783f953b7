#include <gtest/gtest.h>
#include <sys/stat.h>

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

constexpr const char* HELLO = R"({"engine":"quorvan-native","t":"hello"})";
constexpr const char* RUNNING = R"({"program_id":"0100152000022000","t":"running"})";

std::string perf(const char* fps, const char* frametime, const char* speed) {
  return std::string(R"({"fps":)") + fps + R"(,"frametime_ms":)" + frametime + R"(,"speed":)" +
         speed + R"(,"t":"perf"})";
}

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
    EXPECT_TRUE(app_.wait_for("engine://event", count, 10s));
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
  EXPECT_EQ(events_after(1), std::vector<std::string>{HELLO});
  std::this_thread::sleep_for(100ms);  // several passes without a file
  append("boot line\nPERF game_fps=59.9 frametime_ms=16.7 speed=1\n");
  EXPECT_EQ(events_after(3),
            (std::vector<std::string>{HELLO, RUNNING, perf("59.9", "16.7", "100")}));
  append("PERF frametime_ms=20 speed=0.75 game_fps=50\n");
  EXPECT_EQ(events_after(4), (std::vector<std::string>{HELLO, RUNNING, perf("59.9", "16.7", "100"),
                                                       perf("50", "20", "75")}));
}

TEST_F(MonitorTest, HalfLineIsJoinedAcrossPasses) {
  start();
  append("PERF game_fps=30 frame");
  std::this_thread::sleep_for(150ms);  // many passes see the half line
  EXPECT_EQ(app_.payloads("engine://event"), std::vector<std::string>{HELLO});
  append("time_ms=33.3 speed=0.5\n");
  EXPECT_EQ(events_after(3), (std::vector<std::string>{HELLO, RUNNING, perf("30", "33.3", "50")}));
}

TEST_F(MonitorTest, ShorterLogIsReadAgainWithoutASecondRunning) {
  start();
  append("PERF game_fps=60 frametime_ms=16.6 speed=1\nsome other long line of the runtime\n");
  ASSERT_EQ(events_after(3).size(), 3u);
  std::this_thread::sleep_for(60ms);
  // Replaced by a shorter file: its content comes again from offset 0.
  std::ofstream(log_, std::ios::binary | std::ios::trunc)
      << "PERF game_fps=1 frametime_ms=2 speed=3\n";
  EXPECT_EQ(events_after(4), (std::vector<std::string>{HELLO, RUNNING, perf("60", "16.6", "100"),
                                                       perf("1", "2", "300")}));
}

TEST_F(MonitorTest, ExitSignalEndsItWithNothingMore) {
  append("PERF game_fps=60 frametime_ms=16.6 speed=1\n");
  // A long pause, so ending at once stands apart from ending at the next pass even on a busy
  // machine.
  start(1000ms);
  ASSERT_EQ(events_after(3).size(), 3u);
  const auto fired_at = std::chrono::steady_clock::now();
  exit_tx_->fire();
  thread_.join();
  EXPECT_LT(std::chrono::steady_clock::now() - fired_at, 500ms) << "ends at once, not next pass";
  append("PERF game_fps=1 frametime_ms=1 speed=1\n");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(app_.payloads("engine://event").size(), 3u);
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
    ASSERT_TRUE(app->wait_for("engine://event", 1, 10s));
    std::this_thread::sleep_for(200ms);  // several passes over the log
    tx.fire();
    if (end.wait_for(5s) != std::future_status::ready) {
      ADD_FAILURE() << "the monitor is stuck in the log";
      continue;
    }
    EXPECT_EQ(app->payloads("engine://event"), std::vector<std::string>{HELLO});
  }
}

// A line longer than 1 MiB is dropped whole, also when it grows across passes; the lines after it
// are read as usual.
TEST_F(MonitorTest, LineOverOneMebibyteIsDropped) {
  constexpr std::size_t MIB = 1024 * 1024;
  auto line = [](std::string items, std::size_t length) {
    items.resize(length, 'x');
    return items + "\n";
  };
  append(line("PERF game_fps=1 frametime_ms=1 speed=1 ", MIB));
  append(line("PERF game_fps=2 frametime_ms=2 speed=2 ", MIB + 1));
  append("PERF game_fps=3 frametime_ms=3 speed=3\n");
  start();
  EXPECT_EQ(events_after(4), (std::vector<std::string>{HELLO, RUNNING, perf("1", "1", "100"),
                                                       perf("3", "3", "300")}));

  const std::string grows = line("PERF game_fps=4 frametime_ms=4 speed=4 ", MIB + 100);
  append(grows.substr(0, MIB / 2));
  std::this_thread::sleep_for(100ms);  // passes see the first half
  append(grows.substr(MIB / 2));
  append("PERF game_fps=5 frametime_ms=5 speed=5\n");
  EXPECT_EQ(events_after(5),
            (std::vector<std::string>{HELLO, RUNNING, perf("1", "1", "100"), perf("3", "3", "300"),
                                      perf("5", "5", "500")}));
}

// The one test with the real 500 ms pause: a line written in two halves more than a pause apart.
TEST_F(MonitorTest, RealPollJoinsAHalfLineAfterMoreThanAPause) {
  start(native::MonitorOptions{}.poll);
  append("PERF game_fps=30 ");
  std::this_thread::sleep_for(1200ms);
  append("frametime_ms=33.3 speed=1\n");
  const auto written = std::chrono::steady_clock::now();
  EXPECT_EQ(events_after(3), (std::vector<std::string>{HELLO, RUNNING, perf("30", "33.3", "100")}));
  EXPECT_LT(std::chrono::steady_clock::now() - written, 1500ms);
}

}  // namespace
