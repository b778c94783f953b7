#include "native/recompile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "i18n/tr.hpp"
#include "logs/logs.hpp"
#include "native/detail/sandbox.hpp"
#include "own_process.hpp"
#include "paths/manifest.hpp"
#include "process/at_exit.hpp"
#include "processes.hpp"
#include "standin.hpp"
#include "temp_dir.hpp"
#include "within.hpp"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr std::uint32_t kV4_0_1 = 0x170000;
constexpr std::uint32_t kV3_0_4 = 0x140000;
constexpr std::uint32_t kV1_0_0 = 0x10000;

struct Event {
  std::string state;
  std::optional<std::string> detail;
  std::optional<double> progress;

  friend bool operator==(const Event&, const Event&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << e.state << " | " << e.detail.value_or("(none)") << " | "
              << (e.progress ? std::to_string(*e.progress) : "(none)");
  }
};

const Event kFiles{"running", "Game files into the engine's folder", 0.0};
const Event kCompiling{"running", "Translating the ARM64 code to C and compiling", 0.0};
const Event kBuilt{"done", "Game recompiled and verified", 1.0};
const Event kAlready{"done", "Game already recompiled for this engine version", 1.0};

// A runtime with the setup-tool stand-in, prepared packages and their manifest, in one folder.
class RecompileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout_ = paths::layout_for_data_dir(dir_ / "data");
    root_ = dir_ / "runtime";
    layout_.native_roots = {root_};
    place_standin(root_ / "engine/mk8d-engine");
    tool_ = place_standin(root_ / "lumenforge-setup");
    write_file(root_ / "engine/ENGINE_VERSION", "0.2.4\n");
    write_file(dir_ / "prepared/base.nsp", "base");
    write_file(dir_ / "prepared/update.nsp", "update");
    write_file(dir_ / "prepared/Wave 1.nsp", "dlc 1");
    manifest_ = {(dir_ / "prepared/base.nsp").string(),
                 (dir_ / "prepared/update.nsp").string(),
                 {(dir_ / "prepared/Wave 1.nsp").string()},
                 kV4_0_1};
    save_manifest();
    settings_.paths.prodKeys = "/keys/prod.keys";
    settings_.paths.firmware = "/firmware";
    log_ = dir_ / "launcher.log";
    logs::init_log(log_);
  }

  void save_manifest() {
    fs::create_directories(layout_.content_dir);
    ASSERT_TRUE(paths::save_manifest(manifest_, layout_.content_dir));
  }

  std::expected<void, std::string> run() {
    events_.clear();
    return native::recompile(layout_, settings_, cancel_,
                             [this](std::string_view state, std::optional<std::string> detail,
                                    std::optional<double> progress) {
                               events_.push_back({std::string(state), std::move(detail), progress});
                               if (on_event_) on_event_(events_.back());
                             });
  }

  // The fixture's parts are open to the tables of cases below.
 public:
  fs::path content() const { return native::content_dir(layout_.native_dir); }
  fs::path module() const { return native::module_dir(layout_.native_dir); }
  std::size_t runs() const { return standin_records(tool_).size(); }

  TempDir dir_;
  paths::DataLayout layout_;
  fs::path root_;
  fs::path tool_;
  fs::path log_;
  paths::Manifest manifest_;
  settings::Settings settings_;
  std::atomic<bool> cancel_{false};
  std::vector<Event> events_;
  std::function<void(const Event&)> on_event_;
};

TEST_F(RecompileTest, BuildsOnceThenSkipsUntilTheEngineVersionChanges) {
  write_script(tool_,
               "out PROGRESS 250 Translating modules\n"
               "out linking\n"
               "err a warning\n"
               "rawout 50524f475245535320313030300d0a\n"
               "build 0.2.4 4.0.1\n");
  ASSERT_TRUE(run());
  EXPECT_EQ(events_, (std::vector<Event>{kFiles,
                                         kCompiling,
                                         {"running", "Translating modules", 0.25},
                                         {"running", "", 1.0},
                                         kBuilt}));

  const auto records = standin_records(tool_);
  ASSERT_EQ(records.size(), 1u);
  const json::Value& r = records[0];
  EXPECT_EQ(json_texts(r.find("argv")),
            (std::vector<std::string>{tool_.string(), "--base", (content() / "base.nsp").string(),
                                      "--update", (content() / "update-3.0.4.nsp").string(),
                                      "--keys", "/keys/prod.keys", "--firmware", "/firmware",
                                      "--dlc", (content() / "dlc/Wave 1.nsp").string()}));
  EXPECT_EQ(r.find("cwd")->text, root_.string());
  const json::Value* env = r.find("env");
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->find("LUMENFORGE_APP_NAME")->text, "lumenforge");
  EXPECT_EQ(env->find("XDG_DATA_HOME")->text, (layout_.native_dir / "data").string());
  EXPECT_EQ(env->find("XDG_CACHE_HOME")->text, (layout_.native_dir / "cache").string());
  EXPECT_EQ(env->find("XDG_CONFIG_HOME")->text, (layout_.native_dir / "config").string());
  EXPECT_EQ(r.find("pgid")->text, r.find("pid")->text) << "the tool leads its own group";

  EXPECT_EQ(read_file(module() / "quorvan.json"), R"({"patches":[]})");
  EXPECT_EQ(read_file(content() / "base.nsp"), "base");
  EXPECT_EQ(read_file(content() / "update-3.0.4.nsp"), "update");
  EXPECT_EQ(read_file(content() / "dlc/Wave 1.nsp"), "dlc 1");
  const std::string log = read_file(log_);
  EXPECT_NE(
      log.find("native setup: cd \"" + root_.string() + "\" && LUMENFORGE_APP_NAME=\"lumenforge\""),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("lumenforge-setup"), std::string::npos) << log;

  ASSERT_TRUE(run());
  EXPECT_EQ(events_, (std::vector<Event>{kFiles, kAlready}));
  EXPECT_EQ(runs(), 1u);

  write_file(root_ / "engine/ENGINE_VERSION", "0.2.5");
  write_script(tool_, "build 0.2.5 4.0.1\n");
  ASSERT_TRUE(run());
  EXPECT_EQ(events_, (std::vector<Event>{kFiles, kCompiling, kBuilt}));
  EXPECT_EQ(runs(), 2u);
}

TEST_F(RecompileTest, SplitScreenPatchFollowsTheSettingForTheTwoAcceptedUpdates) {
  const struct {
    std::uint32_t update;
    const char* label;
    bool patched;
  } cases[] = {{kV4_0_1, "4.0.1", true}, {kV3_0_4, "3.0.4", true}, {kV1_0_0, "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(module());
    fs::remove(tool_.string() + ".record");
    manifest_.update_version = c.update;
    save_manifest();
    write_script(tool_, std::string("build 0.2.4 ") + c.label + "\n");

    settings_.controls.split60 = false;
    ASSERT_TRUE(run());
    settings_.controls.split60 = true;
    ASSERT_TRUE(run());

    const auto records = standin_records(tool_);
    ASSERT_EQ(records.size(), c.patched ? 2u : 1u);
    EXPECT_EQ(json_texts(records.back().find("patches")),
              c.patched ? std::vector<std::string>{"split60"} : std::vector<std::string>{});
    EXPECT_EQ(read_file(module() / "quorvan.json"),
              c.patched ? R"({"patches":["split60"]})" : R"({"patches":[]})");
    EXPECT_EQ(events_.back(), c.patched ? kBuilt : kAlready);
  }
}

TEST_F(RecompileTest, AnEmptyEngineVersionAlwaysRunsTheTool) {
  write_file(root_ / "engine/ENGINE_VERSION", " \n");
  write_script(tool_, "build  4.0.1\n");
  ASSERT_TRUE(run());
  ASSERT_TRUE(run());
  EXPECT_EQ(runs(), 2u);
  EXPECT_EQ(events_.back(), kBuilt);
}

TEST_F(RecompileTest, RemovesStaleDlcFilesAndKeepsForeignOnes) {
  write_file(dir_ / "prepared/Wave 2.nsp", "dlc 2");
  manifest_.dlc = {(dir_ / "prepared/Wave 2.nsp").string(), (dir_ / "prepared/..").string(),
                   (dir_ / "prepared/Wave 1.nsp").string()};
  save_manifest();
  write_file(content() / "dlc/Old wave.nsp", "removed from the manifest");
  write_file(content() / "dlc/notes.txt", "the user's");
  write_file(content() / "dlc/Wave 1.nsp", "an older copy");
  write_script(tool_, "build 0.2.4 4.0.1\n");

  ASSERT_TRUE(run());
  EXPECT_FALSE(fs::exists(content() / "dlc/Old wave.nsp"));
  EXPECT_EQ(read_file(content() / "dlc/notes.txt"), "the user's");
  EXPECT_EQ(read_file(content() / "dlc/Wave 1.nsp"), "dlc 1");
  EXPECT_EQ(read_file(content() / "dlc/Wave 2.nsp"), "dlc 2");
  EXPECT_TRUE(fs::is_directory(dir_ / "prepared")) << "the '..' entry placed nothing";
  const auto records = standin_records(tool_);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(json_texts(records[0].find("dlc")),
            (std::vector<std::string>{(content() / "dlc/Wave 1.nsp").string(),
                                      (content() / "dlc/Wave 2.nsp").string()}));
}

TEST_F(RecompileTest, ToolOutcomes) {
  const struct {
    const char* what;
    const char* script;
    std::optional<std::string> error;  // nothing: success
    std::vector<Event> tail;           // the last events
  } cases[] = {
      {"exit 1 with a reason on standard error",
       "out PROGRESS 400 half\nerr   out of disk space \t\nexit 1\n",
       "Recompilation failed: out of disk space",
       {{"running", "half", 0.4}, {"error", "out of disk space", std::nullopt}}},
      {"killed after reporting the end",
       "out PROGRESS 1000 done\nbuild 0.2.4 4.0.1\nselfkill 9\n",
       "Recompilation failed: ",
       {{"running", "done", 1.0}, {"error", "", std::nullopt}}},
      {"a line that is not UTF-8 in the middle",
       "out PROGRESS 100 first\nrawout 50524f475245535320ff0a\nout PROGRESS 900 last\n"
       "build 0.2.4 4.0.1\n",
       std::nullopt,
       {{"running", "first", 0.1}, {"running", "last", 0.9}, kBuilt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(module());
    write_script(tool_, c.script);
    const auto result = run();
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.error);
      EXPECT_FALSE(fs::exists(module() / "quorvan.json"));
    } else {
      EXPECT_TRUE(result) << result.error();
    }
    ASSERT_GE(events_.size(), c.tail.size());
    EXPECT_EQ(std::vector<Event>(events_.end() - static_cast<long>(c.tail.size()), events_.end()),
              c.tail);
  }
}

TEST_F(RecompileTest, MessagesFollowTheLanguageButNotTheToolsText) {
  i18n::ITALIAN = true;
  write_script(tool_, "err disco pieno\nexit 3\n");
  const auto failed = run();
  fs::remove(tool_);
  const auto not_started = run();
  i18n::ITALIAN = false;

  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Ricompilazione non riuscita: disco pieno");
  EXPECT_EQ(events_.front(), (Event{"running", "File del gioco nella cartella del motore", 0.0}));
  ASSERT_FALSE(not_started);
  EXPECT_EQ(not_started.error(), "lumenforge-setup: No such file or directory (os error 2)");
}

TEST_F(RecompileTest, CancelKillsTheToolAndEverythingItStarted) {
  // The grandchild holds both pipes for a minute: only a kill of the whole group ends it sooner.
  write_script(tool_,
               "grandchild 60000\n"
               "out PROGRESS 100 first\n"
               "sleep 100\nout PROGRESS 200 second\n"
               "sleep 100\nout PROGRESS 300 third\n"
               "sleep 100\nbuild 0.2.4 4.0.1\n");
  on_event_ = [this](const Event& e) {
    if (e.detail == "first") cancel_ = true;
  };
  const auto start = std::chrono::steady_clock::now();
  const auto result = run();
  const auto took = std::chrono::steady_clock::now() - start;

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Cancelled");
  EXPECT_LT(took, std::chrono::seconds(40));
  EXPECT_EQ(events_.back(), (Event{"running", "first", 0.1}));
  EXPECT_FALSE(fs::exists(module() / "quorvan.json"));
  const auto records = standin_records(tool_);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(group_members(std::stoll(records[0].find("pgid")->text)), std::vector<long long>{});
}

// The launcher ends while the tool runs: its exit step kills the tool and what it started in its
// group, and the worker that waits for the tool ends the run as a cancel does, without an "error"
// step. The exit step lasts for the rest of the process, so this runs in a process of its own.
TEST_F(RecompileTest, TheLaunchersEndKillsTheToolAndEndsTheRunAsCancelled) {
  expect_in_own_process([this] {
    Complaints c;
    write_script(tool_, "grandchild 600000\nout PROGRESS 100 first\nwait-file never\n");
    std::atomic<bool> reported{false}, returned{false};
    on_event_ = [&reported](const Event& e) {
      if (e.detail == "first") reported = true;
    };
    std::expected<void, std::string> result;
    std::thread worker([&] {
      result = run();
      returned = true;
    });
    c.expect(wait_until([&] { return reported.load(); }), "the tool did not report its progress");
    const auto records = standin_records(tool_);
    const long long group = records.empty() ? -1 : std::stoll(records[0].find("pgid")->text);
    c.expect(group > 0 && group_members(group).size() == 2,
             "the tool's group is not the tool and its grandchild");

    c.expect(process::end_children_at_exit() == 1, "the exit step did not kill the tool");
    c.expect(wait_until([&] { return returned.load(); }), "the run did not end with the tool");
    // Without the exit step's kill the tool would wait for ever: it goes here instead.
    if (!returned.load() && group > 0) ::killpg(group, SIGKILL);
    worker.join();
    c.expect(!result && result.error() == "Cancelled",
             "the run ended with " + (result ? std::string("success") : result.error()));
    c.expect(events_.back() == (Event{"running", "first", 0.1}),
             "an event followed the tool's last progress: " + events_.back().state);
    c.expect(group > 0 && wait_until([&] { return group_members(group).empty(); }),
             "the tool's group outlived the exit step");
    c.expect(!fs::exists(module() / "quorvan.json"), "a stamp was written");
    // The copy of the program ends without running the fixture's destructors.
    fs::remove_all(dir_.path());
    return c.text();
  });
}

// The tool runs in a process group of its own: reading the launcher's terminal from there would
// stop it (SIGTTIN). Whatever the launcher's own input is, the tool reads the null device.
TEST_F(RecompileTest, ToolReadsTheNullDeviceWhateverTheLaunchersInputIs) {
  write_script(tool_, "build 0.2.4 4.0.1\n");
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const int saved_stdin = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  ASSERT_GE(saved_stdin, 0);
  ASSERT_EQ(::dup2(pipe_fds[0], 0), 0);
  const auto result = run();
  ::dup2(saved_stdin, 0);
  ::close(saved_stdin);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);

  ASSERT_TRUE(result) << result.error();
  const auto records = standin_records(tool_);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].find("stdinNull")->boolean);
}

TEST_F(RecompileTest, FailuresBeforeTheTool) {
  const struct {
    const char* what;
    std::function<void(RecompileTest&)> arrange;
    std::string error;
    std::vector<Event> events;
  } cases[] = {
      {"no runtime",
       [](RecompileTest& t) { t.layout_.native_roots.clear(); },
       "The Native engine is not on this PC: run the preparation again",
       {}},
      {"no manifest",
       [](RecompileTest& t) { fs::remove(t.layout_.content_dir / "manifest.json"); },
       "The game files are not ready",
       {}},
      {"base package missing",
       [](RecompileTest& t) { fs::remove(t.dir_ / "prepared/base.nsp"); },
       "Game files not prepared for the Native engine: No such file or directory (os error 2)",
       {kFiles}},
      {"setup tool missing",
       [](RecompileTest& t) { fs::remove(t.tool_); },
       "lumenforge-setup: No such file or directory (os error 2)",
       {kFiles, kCompiling}},
      {"setup tool not executable",
       [](RecompileTest& t) {
         fs::remove(t.tool_);
         write_file(t.tool_, "#!/bin/sh\n");
         fs::permissions(t.tool_, fs::perms::owner_read | fs::perms::owner_write);
       },
       "lumenforge-setup: Permission denied (os error 13)",
       {kFiles, kCompiling}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecompileTest& t = *this;
    const auto saved_layout = layout_;
    c.arrange(t);
    const auto result = run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(events_, c.events);
    layout_ = saved_layout;
    place_standin(tool_);
    write_file(dir_ / "prepared/base.nsp", "base");
    save_manifest();
  }
}

}  // namespace
