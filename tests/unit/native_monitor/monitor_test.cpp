#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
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
  start(50ms);
  ASSERT_EQ(events_after(3).size(), 3u);
  const auto fired_at = std::chrono::steady_clock::now();
  exit_tx_->fire();
  thread_.join();
  EXPECT_LT(std::chrono::steady_clock::now() - fired_at, 40ms) << "ends at once, not next pass";
  append("PERF game_fps=1 frametime_ms=1 speed=1\n");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(app_.payloads("engine://event").size(), 3u);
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
