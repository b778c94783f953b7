#include "engine/detail/watcher.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>

#include "contract/responder.hpp"
#include "engine/detail/native_tail.hpp"
#include "engine/pump.hpp"
#include "engine_fixture.hpp"
#include "env_table.hpp"
#include "i18n/tr.hpp"
#include "lib/lib.hpp"
#include "lib/state_registry.hpp"
#include "native/monitor_perf.hpp"
#include "within.hpp"

namespace {

using engine_test::EngineTest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class WatcherTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    i18n::ITALIAN.store(false);
  }

  // Starts `program`, hands it to a watcher with pumps like a launch does, and answers the stop
  // request's sending end.
  engine::StopSender supervise(const fs::path& program, Clock::time_point start = Clock::now(),
                               engine::WatchOptions options = fast()) {
    process::Child child = this->start(program);
    pid_ = child.pid();
    engine::start_pump(app_, child.take_stdout(), engine_log());
    engine::start_pump(app_, child.take_stderr(), engine_log());
    auto [tx, rx] = engine::make_stop_request();
    engine::start_watcher(std::move(child), std::move(rx), std::nullopt, std::nullopt, engine_log(),
                          start, app_, std::move(options));
    return std::move(tx);
  }

  static engine::WatchOptions fast() {
    engine::WatchOptions options;
    options.grace = 300ms;
    return options;
  }

  std::string exit_event() {
    EXPECT_TRUE(app_.wait_for("engine://exit"));
    engine::wait_for_pumps();
    auto exits = app_.payloads("engine://exit");
    EXPECT_EQ(exits.size(), 1u);
    return exits.empty() ? "" : exits.front();
  }

  // Waits for the stand-in to have reached its `touch ready` line.
  void wait_ready(const fs::path& program) {
    const fs::path ready = program.parent_path() / "ready";
    ASSERT_TRUE(testing_support::wait_until([&] { return fs::exists(ready); }));
  }

  // The arguments of every run of the PATH stand-in `kill` that was aimed at this test's engine.
  // Its folder is shared by every run of the tests, so older records (a reused pid) are skipped.
  std::vector<std::vector<std::string>> kill_runs(const fs::path& kill = fs::path(QV_KILL_DIR) /
                                                                         "kill") {
    std::vector<std::vector<std::string>> runs;
    for (const auto& rec : testing_support::standin_records(kill)) {
      const json::Value* started = rec.find("startedNs");
      if (started == nullptr || std::stoll(started->text) < test_started_ns_) continue;
      auto argv = testing_support::json_texts(rec.find("argv"));
      if (argv.size() == 3 && argv[2] == std::to_string(pid_)) runs.push_back(argv);
    }
    return runs;
  }

  bool logged(std::string_view line) {
    auto lines = launcher_lines();
    return std::ranges::find(lines, line) != lines.end();
  }

  pid_t pid_ = -1;
  const long long test_started_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count();
};

TEST_F(WatcherTest, EndByItselfGivesCodeAndMessage) {
  struct Case {
    std::string script;
    std::chrono::milliseconds ran_for;  // how long ago the run started
    std::string payload;
    std::string log_line;
  };
  const std::string keys =
      R"j({"code":6,"message":"The engine stopped: the keys are older than the firmware (code 6)"})j";
  const std::string right_away =
      R"j({"code":1,"message":"The engine closed right away (code 1). See System > Latest engine messages."})j";
  const Case cases[] = {
      {"exit 0\n", 0ms, R"j({"code":0,"message":null})j", "engine exited: Some(0)"},
      {"exit 0\n", 60s, R"j({"code":0,"message":null})j", "engine exited: Some(0)"},
      {"exit 6\n", 0ms, keys, "engine exited: Some(6)"},
      {"exit 6\n", 60s, keys, "engine exited: Some(6)"},
      {"exit 1\n", 3s, right_away, "engine exited: Some(1)"},
      // Whole seconds count: 7.999 s is still 7.
      {"exit 1\n", 7999ms, right_away, "engine exited: Some(1)"},
      {"exit 1\n", 8s, R"j({"code":1,"message":"The engine closed with code 1"})j",
       "engine exited: Some(1)"},
      {"exit 255\n", 20s, R"j({"code":255,"message":"The engine closed with code 255"})j",
       "engine exited: Some(255)"},
      {"selfkill 9\n", 0ms, R"j({"code":null,"message":null})j", "engine exited: None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + " after " + std::to_string(c.ran_for.count()) + " ms");
    app_.clear();
    fs::remove(launcher_log());
    logs::init_log(launcher_log());
    // The run ends `ran_for` after its start, however long the machine takes to reap it.
    const Clock::time_point start = Clock::now();
    engine::WatchOptions options = fast();
    options.now = [start, ran_for = c.ran_for] { return start + ran_for; };
    engine::StopSender tx = supervise(place(c.script), start, options);
    EXPECT_EQ(exit_event(), c.payload);
    EXPECT_EQ(launcher_lines().back(), c.log_line);
    // The watcher no longer listens, so a new launch would be accepted; firing does nothing.
    EXPECT_FALSE(tx.listening());
    tx.fire();
    EXPECT_TRUE(kill_runs().empty());
  }
}

TEST_F(WatcherTest, StopAsksWithKillTermAndReportsNoCode) {
  struct Case {
    std::string on_term;
    std::string log_line;
  };
  const Case cases[] = {
      {"on-term exit 0", "engine exited: Some(0) (stopped)"},
      {"on-term exit 3", "engine exited: Some(3) (stopped)"},
      {"", "engine exited: None (stopped)"},  // SIGTERM's default: ended by the signal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on_term);
    app_.clear();
    fs::path program = place(c.on_term + "\ntouch ready\nsleep 20000\n");
    fs::remove(program.parent_path() / "ready");
    engine::StopSender tx = supervise(program);
    wait_ready(program);
    EXPECT_TRUE(tx.listening());
    tx.fire();
    EXPECT_EQ(exit_event(), R"({"code":null,"message":null})");
    EXPECT_EQ(launcher_lines().back(), c.log_line);
    EXPECT_FALSE(logged("engine did not close in 10 s: killed"));
    EXPECT_EQ(kill_runs(),
              (std::vector<std::vector<std::string>>{{"kill", "-TERM", std::to_string(pid_)}}));
  }
}

TEST_F(WatcherTest, DroppedStopSenderCountsAsAStop) {
  fs::path program = place("on-term exit 0\ntouch ready\nsleep 20000\n");
  {
    engine::StopSender tx = supervise(program);
    wait_ready(program);
  }
  EXPECT_EQ(exit_event(), R"({"code":null,"message":null})");
  EXPECT_EQ(launcher_lines().back(), "engine exited: Some(0) (stopped)");
}

// Whatever becomes of the polite request, the engine is killed once the grace period is over and
// always reaped.
TEST_F(WatcherTest, EngineThatDoesNotCloseIsKilledAfterTheGrace) {
  fs::path failing_kill = testing_support::place_standin(tmp_ / "tools" / "kill");
  testing_support::write_script(failing_kill, "fail\n");
  struct Case {
    const char* what;
    std::string kill_program;
    std::string on_term;
  };
  const Case cases[] = {
      {"TERM ignored", "kill", "on-term ignore"},
      {"kill fails", failing_kill.string(), "on-term exit 0"},
      {"kill missing", (tmp_ / "tools" / "no-kill").string(), "on-term exit 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app_.clear();
    fs::remove(launcher_log());
    logs::init_log(launcher_log());
    fs::path program = place(c.on_term + "\ntouch ready\nsleep 20000\n");
    fs::remove(program.parent_path() / "ready");
    engine::WatchOptions options = fast();
    options.kill_program = c.kill_program;
    engine::StopSender tx = supervise(program, Clock::now(), options);
    wait_ready(program);
    const auto stopped_at = Clock::now();
    tx.fire();
    EXPECT_EQ(exit_event(), R"({"code":null,"message":null})");
    EXPECT_GE(Clock::now() - stopped_at, options.grace);
    auto lines = launcher_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "engine did not close in 10 s: killed");
    EXPECT_EQ(lines.back(), "engine exited: None (stopped)");
    EXPECT_NE(::kill(pid_, 0), 0) << "the engine must be gone and reaped";
  }
  EXPECT_EQ(testing_support::standin_records(failing_kill).size(), 1u);
}

// The one test that waits the real ten seconds. The engine would end by itself after a minute,
// far past the bound, which leaves a busy machine room.
TEST_F(WatcherTest, RealGraceIsTenSeconds) {
  fs::path program = place("on-term ignore\ntouch ready\nsleep 60000\n");
  engine::StopSender tx = supervise(program, Clock::now(), engine::WatchOptions{});
  wait_ready(program);
  const auto stopped_at = Clock::now();
  tx.fire();
  EXPECT_EQ(exit_event(), R"({"code":null,"message":null})");
  const auto took = Clock::now() - stopped_at;
  EXPECT_GE(took, 10s);
  EXPECT_LT(took, 30s);
  EXPECT_TRUE(logged("engine did not close in 10 s: killed"));
}

// A grandchild that inherited the engine's output keeps the pumps going after engine://exit.
TEST_F(WatcherTest, PumpsOutliveTheWatcher) {
  engine::StopSender tx = supervise(place("out first\ngrandchild 700 late line\nexit 0\n"));
  ASSERT_TRUE(app_.wait_for("engine://exit"));
  engine::wait_for_pumps();
  auto events = app_.events();
  auto exit_at =
      std::ranges::find(events, std::string("engine://exit"), &testing_support::Event::name);
  auto late_at = std::ranges::find(events, testing_support::Event{"engine://log", "\"late line\""});
  ASSERT_NE(late_at, events.end());
  EXPECT_LT(exit_at, late_at);
  EXPECT_EQ(std::ranges::count(events, std::string("engine://exit"), &testing_support::Event::name),
            1);
  EXPECT_TRUE(testing_support::read_file(engine_log()).ends_with("late line\n"));
}

// stop_engine through the dispatcher: it takes the stored request out and fires it; a second one,
// or one with nothing launched, answers null and does nothing.
TEST_F(WatcherTest, StopEngineCommandFiresTheStoredRequestOnce) {
  lib::StartupEnv env;
  env.getenv = testing_support::env_table({{"QUORVAN_DATA_DIR", (tmp_ / "q").string()}});
  ASSERT_TRUE(lib::setup_app(app_, env));
  lib::AppState* state = lib::registered_state();
  auto stop_engine = [this] {
    std::optional<contract::CommandResult> answer;
    lib::invoke_handler(
        app_, "stop_engine", "{}",
        contract::Responder([&answer](contract::CommandResult r) { answer = std::move(r); }));
    // A main-thread command answers before the dispatcher returns.
    EXPECT_TRUE(answer && answer->ok && answer->text == "null");
  };
  stop_engine();

  fs::path program = place("on-term exit 0\ntouch ready\nsleep 20000\n");
  state->engine_stop.value = supervise(program);
  wait_ready(program);
  stop_engine();
  stop_engine();
  EXPECT_FALSE(state->engine_stop.value.has_value());
  EXPECT_EQ(exit_event(), R"({"code":null,"message":null})");
  EXPECT_EQ(kill_runs().size(), 1u);
}

TEST(NativeTail, KeepsTheLastLinesOfTheRuntimeLog) {
  testing_support::TempDir tmp;
  struct Case {
    const char* what;
    std::optional<std::string> runtime_log;  // nullopt: no file
    std::string appended;
  };
  std::string thousand, last300;
  for (int i = 1; i <= 1000; ++i)
    thousand += "line " + std::to_string(i) + "\r\n";
  for (int i = 701; i <= 1000; ++i)
    last300 += "line " + std::to_string(i) + "\n";
  const Case cases[] = {
      {"1000 lines", thousand, last300},
      {"no final feed", "a\nb", "a\nb\n"},
      {"empty", "", "\n"},
      {"blank lines count", "\n\n", "\n\n"},
      {"invalid UTF-8", "ok\n\xff\n", ""},
      {"missing", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const fs::path log = tmp / "engine.log";
    const fs::path runtime = tmp / "suyu_log.txt";
    fs::remove(runtime);
    testing_support::write_file(log, "before\n");
    if (c.runtime_log) testing_support::write_file(runtime, *c.runtime_log);
    engine::append_native_tail(runtime, log);
    EXPECT_EQ(testing_support::read_file(log), "before\n" + c.appended) << c.what;
  }
}

// A FIFO or a device where a log belongs is skipped at once: nothing waits for a writer or a
// reader, nothing reads a device without end, nothing is written through it.
TEST(NativeTail, SkipsWhatIsNoRegularFile) {
  testing_support::TempDir tmp;
  const fs::path log = tmp / "engine.log";
  const fs::path runtime = tmp / "suyu_log.txt";
  // One FIFO per case: a reader left waiting at one must not serve as the writer's partner.
  const fs::path fifo_in = tmp / "fifo-in";
  const fs::path fifo_out = tmp / "fifo-out";
  ASSERT_EQ(::mkfifo(fifo_in.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(fifo_out.c_str(), 0600), 0);
  struct Case {
    const char* what;
    fs::path runtime_log;
    fs::path engine_log;
  };
  const Case cases[] = {
      {"runtime log a FIFO", fifo_in, log},
      {"engine.log a FIFO", runtime, fifo_out},
      {"runtime log /dev/zero", "/dev/zero", log},
  };
  testing_support::write_file(runtime, "runtime line\n");
  for (const Case& c : cases) {
    testing_support::write_file(log, "before\n");
    EXPECT_TRUE(testing_support::finishes_within(60s, [c] {
      engine::append_native_tail(c.runtime_log, c.engine_log);
    })) << c.what;
    EXPECT_EQ(testing_support::read_file(log), "before\n") << c.what;
  }
}

// A Native run: the exit signal ends the monitor, then the runtime's log tail follows the
// engine's own lines in engine.log.
TEST_F(WatcherTest, NativeRunEndsTheMonitorAndAppendsTheTail) {
  fs::path program =
      place("log PERF game_fps=60 frametime_ms=16.6 speed=1\nlognlines 400\nout own line\nexit 0\n",
            "mk8d-engine");
  const fs::path data_home = tmp_ / "sandbox" / "data";
  const fs::path runtime_log = data_home / "lumenforge" / "log" / "suyu_log.txt";
  process::Child child =
      start(program, {"--module-dir", "m", "--content-base", "b", "--content-update", "u"},
            {{"XDG_DATA_HOME", data_home.string()}});
  engine::start_pump(app_, child.take_stdout(), engine_log());
  engine::start_pump(app_, child.take_stderr(), engine_log());
  auto [exit_tx, exit_rx] = native::make_exit_signal();
  native::MonitorOptions monitor;
  monitor.poll = 20ms;
  std::atomic<bool> monitor_done{false};
  std::thread monitor_thread([&] {
    native::monitor_perf(app_, runtime_log, std::move(exit_rx), monitor);
    monitor_done = true;
  });
  auto [tx, rx] = engine::make_stop_request();
  engine::start_watcher(std::move(child), std::move(rx), std::move(exit_tx), runtime_log,
                        engine_log(), Clock::now(), app_, fast());
  EXPECT_EQ(exit_event(), R"({"code":0,"message":null})");
  monitor_thread.join();
  EXPECT_TRUE(monitor_done);

  // The pumps are not tied to the watcher: the engine's own line may land before or after the
  // tail, but each is whole.
  std::string tail;
  for (int i = 101; i <= 400; ++i)
    tail += "line " + std::to_string(i) + "\n";
  const std::string log = testing_support::read_file(engine_log());
  EXPECT_TRUE(log == "own line\n" + tail || log == tail + "own line\n") << log;
}

}  // namespace
