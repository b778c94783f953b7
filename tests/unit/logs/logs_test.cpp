#include "logs/logs.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.hpp"
#include "within.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testing_support::read_file;
using testing_support::write_file;

// A fresh folder per test and a clock fixed at a known second, so lines can be compared whole.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    logs::set_clock([] { return std::chrono::system_clock::time_point(1700000000s); });
  }
  void TearDown() override {
    logs::set_clock([] { return std::chrono::system_clock::now(); });
  }
  testing_support::TempDir tmp_;
  fs::path dir_;
};

TEST_F(LogTest, LineBeforeInitLeavesNoFile) {
  // The log state is process-wide, so the "never initialised" state is only seen in a fresh
  // process: the thread-safe style runs this test alone in a newly started copy of the program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path probe = dir_ / "launcher.log";
  EXPECT_EXIT(
      {
        logs::log_line("dropped");
        const bool quiet =
            !logs::current_log_path() && !fs::exists(probe) && fs::is_empty(probe.parent_path());
        std::_Exit(quiet ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(LogTest, InitWritesFirstLineAndLinesAreStamped) {
  const fs::path log = dir_ / "launcher.log";
  logs::init_log(log);
  EXPECT_EQ(logs::current_log_path(), log);
  logs::log_line("engine started");
  logs::log_line("two\nlines");
  logs::log_line("");
  EXPECT_EQ(read_file(log),
            "[1700000000] Quorvan launcher avviato\n"
            "[1700000000] engine started\n"
            "[1700000000] two\nlines\n"
            "[1700000000] \n");
  EXPECT_FALSE(fs::exists(dir_ / "launcher.old.log"));
}

TEST_F(LogTest, ClockBeforeEpochStampsZero) {
  const fs::path log = dir_ / "launcher.log";
  logs::init_log(log);
  logs::set_clock([] { return std::chrono::system_clock::time_point(-5s); });
  logs::log_line("late");
  logs::set_clock([] { return std::chrono::system_clock::time_point(-1ms); });
  logs::log_line("just before");
  EXPECT_EQ(read_file(log), "[1700000000] Quorvan launcher avviato\n[0] late\n[0] just before\n");
}

TEST_F(LogTest, InitRotatesPreviousLogReplacingOlderGeneration) {
  const fs::path log = dir_ / "launcher.log";
  write_file(log, "previous run\n");
  write_file(dir_ / "launcher.old.log", "run before that\n");
  logs::init_log(log);
  EXPECT_EQ(read_file(dir_ / "launcher.old.log"), "previous run\n");
  EXPECT_EQ(read_file(log), "[1700000000] Quorvan launcher avviato\n");
}

TEST_F(LogTest, FailedRotationAppendsToExistingLog) {
  // A folder where the old log should go makes the rename fail; the run goes on in the old file.
  const fs::path log = dir_ / "launcher.log";
  write_file(log, "previous run\n");
  fs::create_directory(dir_ / "launcher.old.log");
  fs::create_directory(dir_ / "launcher.old.log" / "inside");
  logs::init_log(log);
  EXPECT_EQ(read_file(log), "previous run\n[1700000000] Quorvan launcher avviato\n");
  EXPECT_TRUE(fs::is_directory(dir_ / "launcher.old.log" / "inside"));
}

TEST_F(LogTest, DeletedLogIsCreatedAgain) {
  const fs::path log = dir_ / "launcher.log";
  logs::init_log(log);
  fs::remove(log);
  logs::log_line("after delete");
  EXPECT_EQ(read_file(log), "[1700000000] after delete\n");
}

TEST_F(LogTest, UnwritableLogLosesLinesSilentlyAndRecovers) {
  // With a file in the way of the logs folder every open fails with ENOTDIR; once the obstacle is
  // gone the next line is written again.
  write_file(dir_ / "logs", "not a folder");
  const fs::path log = dir_ / "logs" / "launcher.log";
  logs::init_log(log);
  logs::log_line("lost");
  EXPECT_EQ(logs::current_log_path(), log);
  fs::remove(dir_ / "logs");
  fs::create_directory(dir_ / "logs");
  logs::log_line("kept");
  EXPECT_EQ(read_file(log), "[1700000000] kept\n");
}

// A FIFO put in the log's place while the launcher runs: a line is lost, not waited on with the
// log's lock held, and the lines after it go to a regular file again.
TEST_F(LogTest, AFifoInPlaceOfTheLogDoesNotBlock) {
  const fs::path log = dir_ / "launcher.log";
  logs::init_log(log);
  fs::remove(log);
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  ASSERT_TRUE(testing_support::finishes_within(std::chrono::seconds(60), [] {
    logs::log_line("lost");
  })) << "log_line waited on the FIFO";
  fs::remove(log);
  logs::log_line("kept");
  EXPECT_EQ(read_file(log), "[1700000000] kept\n");
}

TEST_F(LogTest, LinesFromManyThreadsNeverMix) {
  const fs::path log = dir_ / "launcher.log";
  logs::init_log(log);
  const std::string payload(3000, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        logs::log_line(std::to_string(t) + payload);
    });
  }
  for (auto& w : writers)
    w.join();
  std::istringstream lines(read_file(log));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "[1700000000] Quorvan launcher avviato");
  int count = 0;
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.size(), std::string("[1700000000] 0").size() + payload.size());
    EXPECT_EQ(line.substr(14), payload);
    ++count;
  }
  EXPECT_EQ(count, 8 * 50);
}

}  // namespace
