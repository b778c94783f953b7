// Drives `qv-dev script` as later issues and reviewers do: lines on standard input, answers and
// events on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "process/process.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

class QvDevScript : public ::testing::Test {
 protected:
  // Runs the script `input` against a data folder of the test's own; answers standard output.
  std::string run(const std::string& input, int expected_status = 0) {
    const fs::path in = tmp_ / "input.txt";
    testing_support::write_file(in, input);
    process::SpawnSpec spawn_spec;
    spawn_spec.program = "/bin/sh";
    spawn_spec.args = {"-c", "exec \"$0\" script < \"$1\"", std::string(QV_BIN_DIR) + "/qv-dev",
                       in.string()};
    spawn_spec.env = {{"QUORVAN_DATA_DIR", data_.string()},
                      {"HOME", tmp_.path().string()},
                      {"LANG", "C"},
                      {"LC_ALL", ""},
                      {"LANGUAGE", ""}};
    auto finished = process::run_to_end(spawn_spec);
    EXPECT_TRUE(finished);
    if (!finished) return "";
    EXPECT_EQ(finished->status.code, expected_status) << finished->err;
    return finished->out;
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      out.push_back(text.substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }

  testing_support::TempDir tmp_;
  fs::path data_ = tmp_ / "data";
};

TEST_F(QvDevScript, RunsCommandsAfterStartUpAndEndsWithExit) {
  const auto out =
      lines(run("get_settings {}\n"
                "read_log {\"which\":\"launcher\"}\n"
                "sleep 20\n"
                "wait-answers\n"));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0].starts_with(R"(answer get_settings {"version":1,"setupDone":false,)"))
      << out[0];
  // Start-up ran as in the launcher: the log holds its two first lines.
  EXPECT_TRUE(out[1].starts_with(R"(answer read_log "[)")) << out[1];
  EXPECT_NE(out[1].find(R"(] Quorvan launcher avviato\n[)"), std::string::npos) << out[1];
  EXPECT_NE(out[1].find(R"(] data=\")" + data_.string()), std::string::npos) << out[1];
  EXPECT_EQ(out[2], "exit");
  EXPECT_TRUE(fs::exists(data_ / "logs" / "launcher.log"));
}

// Subcommands that start the backend themselves must not start it a second time: that would rotate
// the launcher log just opened.
TEST_F(QvDevScript, EverySubcommandStartsUpOnce) {
  process::SpawnSpec spawn_spec;
  spawn_spec.program = std::string(QV_BIN_DIR) + "/qv-dev";
  spawn_spec.args = {"download", "http://127.0.0.1:1/none", (tmp_ / "dl.bin").string(), "5",
                     std::string(64, '0')};
  spawn_spec.env = {{"QUORVAN_DATA_DIR", data_.string()}, {"HOME", tmp_.path().string()}};
  auto finished = process::run_to_end(spawn_spec);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->status.code, 1) << finished->err;
  const std::string log = testing_support::read_file(data_ / "logs" / "launcher.log");
  EXPECT_EQ(log.find("Quorvan launcher avviato"), log.rfind("Quorvan launcher avviato")) << log;
  EXPECT_NE(log.find("Quorvan launcher avviato"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(data_ / "logs" / "launcher.old.log"));
}

TEST_F(QvDevScript, EmptyInputPrintsExit) {
  EXPECT_EQ(run(""), "exit\n");
  EXPECT_EQ(run("\n  \n"), "exit\n");
}

// Each wait consumes one printed event: what follows a wait comes after that event. (Whether a
// command's answer or the first event of the thread it starts comes first is the dispatcher's
// business, not the driver's.)
TEST_F(QvDevScript, WaitConsumesPrintedEventsAndAnswersInterleave) {
  // With no files chosen each preparation stops at the keys; its step events are left out here.
  const std::string done =
      R"j(prepare://done {"message":"prod.keys: No such file or directory (os error 2)","ok":false})j";
  auto out =
      lines(run("prepare {\"engine\":\"compat\"}\n"
                "wait prepare://done\n"
                "prepare {\"engine\":\"compat\"}\n"
                "wait prepare://done\n"
                "stop_engine {}\n"));
  std::erase_if(out, [](const std::string& line) { return line.starts_with("prepare://step "); });
  ASSERT_EQ(out.size(), 6u);
  for (std::size_t run : {0u, 2u}) {
    std::vector<std::string> pair = {out[run], out[run + 1]};
    std::ranges::sort(pair);
    EXPECT_EQ(pair, (std::vector<std::string>{"answer prepare null", done})) << run;
  }
  EXPECT_EQ(out[4], "answer stop_engine null");
  EXPECT_EQ(out[5], "exit");
}

// Task commands answer later; the end of input still waits for them before the exit.
TEST_F(QvDevScript, ErrorsAreAnswersAndPendingAnswersComeBeforeExit) {
  EXPECT_EQ(lines(run("nope {}\n"
                      "read_log {\"which\":3}\n"
                      "room_status\n")),
            (std::vector<std::string>{
                "error nope command nope not found",
                "error read_log invalid args `which` for command `read_log`: invalid type: "
                "integer `3`, expected a string",
                R"(answer room_status {"address":null,"hosting":false,"port":null})", "exit"}));
}

}  // namespace
