// Drives `qv-dev invoke launch` and `qv-dev script` as a user would: a copy of the driver placed
// beside a stand-in `quorvan-engine` finds it as the Emulator engine of its own folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "paths/data_layout.hpp"
#include "paths/manifest.hpp"
#include "process/process.hpp"
#include "standin.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

class LaunchCli : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin_);
    fs::copy_file(fs::path(QV_BIN_DIR) / "qv-dev", bin_ / "qv-dev");
    engine_ = testing_support::place_standin(bin_ / "quorvan-engine");
    testing_support::place_standin(bin_ / "kill");
    const auto layout = paths::layout_for_data_dir(data_);
    fs::create_directories(layout.content_dir);
    ASSERT_TRUE(
        paths::save_manifest({"/c/base.nsp", "/c/update.nsp", {}, 0x170000}, layout.content_dir));
  }

  // Runs qv-dev with `args`, `input` on its standard input and `env` added to its environment;
  // answers its standard output.
  std::string run(std::vector<std::string> args, const std::string& input = "",
                  std::vector<std::pair<std::string, std::string>> env = {}) {
    write_file(tmp_ / "input.txt", input);
    process::SpawnSpec spawn_spec;
    spawn_spec.program = "/bin/sh";
    // $QV_WRAP, when set, is a command that runs the driver (a time limit).
    spawn_spec.args = {"-c", "exec $QV_WRAP \"$0\" \"$@\" < \"$QV_INPUT\"",
                       (bin_ / "qv-dev").string()};
    spawn_spec.args.insert(spawn_spec.args.end(), args.begin(), args.end());
    spawn_spec.env = {{"QUORVAN_DATA_DIR", data_.string()},
                      {"HOME", tmp_.path().string()},
                      {"PATH", bin_.string() + ":/usr/bin:/bin"},
                      {"QV_INPUT", (tmp_ / "input.txt").string()},
                      {"LANG", "C"},
                      {"LC_ALL", ""}};
    spawn_spec.env.insert(spawn_spec.env.end(), env.begin(), env.end());
    auto finished = process::run_to_end(spawn_spec);
    EXPECT_TRUE(finished);
    if (!finished) return "";
    EXPECT_EQ(finished->status.code, 0) << finished->err;
    return finished->out;
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      out.push_back(text.substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }

  static long count(const std::vector<std::string>& out, std::string_view prefix) {
    return std::ranges::count_if(out, [&](const std::string& l) { return l.starts_with(prefix); });
  }

  testing_support::TempDir tmp_;
  fs::path bin_ = tmp_ / "bin";
  fs::path data_ = tmp_ / "data";
  fs::path engine_;
};

// The answer first, then the run's events; the end comes only after the last line of output,
// which a child of the engine still writes after the engine's own exit.
TEST_F(LaunchCli, InvokePrintsTheRunUntilExitAndBothPumpsEnded) {
  testing_support::write_script(engine_,
                                "out plain line\n"
                                "out QV> {\"t\":\"hello\",\"b\":1}\n"
                                "grandchild 400 late line\n"
                                "exit 0\n");
  const auto out = lines(run({"invoke", "launch", R"({"engine":"compat","room":null})"}));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out.front(), "null");
  EXPECT_EQ(out.back(), R"(engine://log "late line")");
  // The pumps and the watcher run side by side: the exit may come before the engine's lines.
  std::vector<std::string> middle(out.begin() + 1, out.end() - 1);
  std::ranges::sort(middle);
  EXPECT_EQ(middle, (std::vector<std::string>{
                        R"(engine://event {"b":1,"t":"hello"})",
                        R"(engine://exit {"code":0,"message":null})",
                        R"(engine://log "plain line")",
                    }));
  const auto records = testing_support::standin_records(engine_);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].find("cwd")->text, bin_.string());
  EXPECT_EQ(read_file(data_ / "logs/engine.log"), "plain line\nlate line\n");
}

// engine.log a FIFO, or a Native runtime that leaves a FIFO or a link to /dev/zero as its log:
// every line of the engine is relayed and the run ends with its exit event, at once.
TEST_F(LaunchCli, HostileLogsNeitherHoldNorEndTheRun) {
  const fs::path runtime_root = tmp_ / "runtime";
  const fs::path runtime = testing_support::place_standin(runtime_root / "engine/mk8d-engine");
  write_file(data_ / "native/data/lumenforge/module/librecompiled_image.so", "image");
  // More output than a pipe holds: an engine whose output is not drained blocks.
  std::string output;
  for (int i = 0; i < 100; ++i)
    output += "out line " + std::to_string(i) + " " + std::string(1000, 'x') + "\n";
  struct Case {
    const char* what;
    std::string engine;
    std::string first_verb;
  };
  const Case cases[] = {
      {"engine.log a FIFO", "compat", ""},
      {"runtime log a FIFO", "native", "logfifo\n"},
      {"runtime log a link to /dev/zero", "native", "loglink /dev/zero\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path engine_log = data_ / "logs/engine.log";
    fs::create_directories(engine_log.parent_path());
    fs::remove(engine_log);
    if (c.engine == "compat") {
      ASSERT_EQ(::mkfifo(engine_log.c_str(), 0600), 0);
    }
    testing_support::write_script(c.engine == "compat" ? engine_ : runtime,
                                  c.first_verb + output + "out last line\nexit 0\n");
    // The driver is ended after 60 s: a run held by a log shows as a missing exit event.
    const auto out = lines(
        run({"invoke", "launch", R"({"engine":")" + c.engine + R"(","room":null})"}, "",
            {{"QUORVAN_NATIVE_DIR", runtime_root.string()}, {"QV_WRAP", "/usr/bin/timeout 60"}}));
    EXPECT_EQ(count(out, "engine://log "), 101);
    EXPECT_EQ(count(out, R"(engine://exit {"code":0,"message":null})"), 1);
  }
}

TEST_F(LaunchCli, ScriptShowsTheGuardsAndRelaunches) {
  testing_support::write_script(engine_, "sleep 300\n");
  const std::string compat = R"(launch {"engine":"compat","room":null})";
  const auto out = lines(run(
      {"script"}, compat + "\n" + compat +
                      "\n"
                      "wait engine://exit\n" +
                      compat +
                      "\n"
                      "wait-answers\n"
                      "stop_engine {}\n" +
                      compat +
                      "\n"
                      "wait engine://exit\n"
                      "wait engine://exit\n"
                      R"(launch {"engine":"native","room":{"address":"h","port":1,"password":""}})"
                      "\n"));
  // Two launches at once: one starts the engine, the other is refused.
  const std::vector<std::string> first(out.begin(), out.begin() + 2);
  EXPECT_EQ(count(first, "answer launch null"), 1) << first[0] << "\n" << first[1];
  EXPECT_TRUE(count(first, "error launch The game is already starting") == 1 ||
              count(first, "error launch The game is already running") == 1);
  // After a natural exit and right after a stop, a launch is accepted.
  EXPECT_EQ(count(out, "answer launch null"), 3);
  EXPECT_EQ(count(out, "answer stop_engine null"), 1);
  EXPECT_EQ(count(out, R"(engine://exit {"code":0,"message":null})"), 2);
  EXPECT_EQ(count(out, R"(engine://exit {"code":null,"message":null})"), 1);
  EXPECT_EQ(count(out, "error launch Online rooms are only available with the Emulator engine"), 1);
  EXPECT_FALSE(fs::exists(data_ / "native/config"));
  EXPECT_EQ(out.back(), "exit");
}

}  // namespace
