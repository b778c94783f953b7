#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "contract/responder.hpp"
#include "launch_fixture.hpp"
#include "lib/app_state.hpp"
#include "lib/detail/answer_gate.hpp"
#include "lib/lib.hpp"
#include "lib/state_registry.hpp"
#include "native/detail/sandbox.hpp"
#include "paths/data_layout.hpp"
#include "within.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::write_file;

constexpr std::string_view kCompat = R"({"engine":"compat","room":null})";

// The launch command through the dispatcher, with the application state registered as start-up
// does. Each answer is recorded as an "answer" event, so its place among the events shows.
class LaunchCommand : public launch_test::LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    lib::register_state(lib::make_app_state(layout_, settings_));
    state_ = lib::registered_state();
  }

  void TearDown() override {
    lib::register_state(nullptr);
    LaunchTest::TearDown();
  }

  // `queueing` is how long the answer takes to be queued, as a real responder's may: a pause that
  // waits for nothing but widens the window in which an event could overtake the answer.
  contract::CommandResult invoke(std::string_view command, std::string_view args = "{}",
                                 std::chrono::microseconds queueing = {}) {
    auto promise = std::make_shared<std::promise<contract::CommandResult>>();
    auto answered = promise->get_future();
    lib::invoke_handler(app_, command, args,
                        contract::Responder([this, promise, queueing](contract::CommandResult r) {
                          std::this_thread::sleep_for(queueing);
                          app_.emit("answer", r.text);
                          promise->set_value(std::move(r));
                        }));
    return answered.get();
  }

  // Waits until every request's gate has gone with the last thread that held it.
  static bool gates_freed() {
    return testing_support::wait_until([] { return lib::AnswerGate::alive() == 0; });
  }

  std::string error_of(std::string_view args) {
    const auto r = invoke("launch", args);
    EXPECT_FALSE(r.ok);
    return r.text;
  }

  lib::AppState* state_ = nullptr;
};

TEST_F(LaunchCommand, GuardsInTheirOrder) {
  state_->preparing = true;
  EXPECT_EQ(error_of(kCompat), "Wait for the preparation to finish");
  EXPECT_FALSE(state_->launching);
  state_->launching = true;
  EXPECT_EQ(error_of(kCompat), "Wait for the preparation to finish");
  state_->preparing = false;
  EXPECT_EQ(error_of(kCompat), "The game is already starting");
  EXPECT_TRUE(state_->launching);  // it belongs to the launch in progress
  state_->launching = false;

  testing_support::write_script(compat_, "wait-file go\n");
  ASSERT_TRUE(invoke("launch", kCompat).ok);
  EXPECT_EQ(error_of(kCompat), "The game is already running");
  EXPECT_FALSE(state_->launching);

  // A natural end closes the stop request: the next launch is accepted at once.
  write_file(tmp_ / "engine/go", "");
  ASSERT_TRUE(app_.wait_for("engine://exit"));
  fs::remove(tmp_ / "engine/go");
  ASSERT_TRUE(invoke("launch", kCompat).ok);
  // After stop_engine the stored request is gone: accepted at once, whatever the old run does.
  ASSERT_TRUE(invoke("stop_engine").ok);
  ASSERT_TRUE(invoke("launch", kCompat).ok);
  write_file(tmp_ / "engine/go", "");
  ASSERT_TRUE(app_.wait_for("engine://exit", 3));
  EXPECT_FALSE(state_->launching);
  auto exits = app_.payloads("engine://exit");
  std::ranges::sort(exits);
  EXPECT_EQ(exits, (std::vector<std::string>{R"({"code":0,"message":null})",
                                             R"({"code":0,"message":null})",
                                             R"({"code":null,"message":null})"}));
  // The stored settings were not changed by the engine argument.
  EXPECT_EQ(state_->settings.value.engine, settings::Engine::Compat);
}

// What running_work tells a page loaded during a race: the engine runs from the launch's answer
// until the engine has ended by itself or a stop was asked, whatever the engine does meanwhile.
TEST_F(LaunchCommand, EngineRunningUntilTheEngineEndsOrIsStopped) {
  const std::string racing = R"({"engine":true,"preparation":null,"installation":null})";
  const std::string idle = R"({"engine":false,"preparation":null,"installation":null})";
  auto running = [this] {
    const auto r = invoke("running_work");
    EXPECT_TRUE(r.ok) << r.text;
    return r.text;
  };
  EXPECT_EQ(running(), idle);
  testing_support::write_script(compat_, "wait-file go\n");
  ASSERT_TRUE(invoke("launch", kCompat).ok);
  EXPECT_EQ(running(), racing);
  // The engine's end is known before its exit event goes out.
  write_file(tmp_ / "engine/go", "");
  ASSERT_TRUE(app_.wait_for("engine://exit"));
  EXPECT_EQ(running(), idle);

  fs::remove(tmp_ / "engine/go");
  ASSERT_TRUE(invoke("launch", kCompat).ok);
  EXPECT_EQ(running(), racing);
  ASSERT_TRUE(invoke("stop_engine").ok);
  EXPECT_EQ(running(), idle);
  ASSERT_TRUE(app_.wait_for("engine://exit", 2));
  EXPECT_EQ(running(), idle);
}

TEST_F(LaunchCommand, FailedLaunchClearsTheFlagAndRoomArgumentsAreChecked) {
  fs::remove(layout_.content_dir / "manifest.json");
  EXPECT_EQ(error_of(R"({"engine":"native"})"),
            "The game is not prepared yet: run the preparation again");
  EXPECT_FALSE(state_->launching);
  // Keys of its own besides the three are ignored: the room reads, and the manifest decides.
  EXPECT_EQ(error_of(R"({"engine":"compat","room":{"address":"h","port":65535,"password":"",
                     "name":"x"}})"),
            "The game is not prepared yet: run the preparation again");
  for (const char* room : {R"({"address":"h","port":70000,"password":""})",
                           R"({"address":"h","port":1})", R"({"address":"h","port":1.0,
                           "password":""})",
                           R"(["h",1,""])"}) {
    EXPECT_TRUE(error_of(std::string(R"({"engine":"compat","room":)") + room + "}")
                    .starts_with("invalid args `room` for command `launch`: "))
        << room;
  }
}

TEST_F(LaunchCommand, AnswerComesBeforeTheEventsOfTheRun) {
  const fs::path ryujinx =
      testing_support::place_standin(paths::online_engine_dir(layout_) / "Ryujinx");
  testing_support::write_script(ryujinx, "out at once\nexit 0\n");
  ASSERT_TRUE(invoke("launch", R"({"engine":"online","room":null})").ok);
  ASSERT_TRUE(app_.wait_for("engine://exit"));
  const auto events = app_.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], (testing_support::Event{"answer", "null"}));
  // The engine's own line may come before or after them: its pump runs from the start.
  EXPECT_EQ(app_.payloads("engine://event"),
            (std::vector<std::string>{R"({"engine":"ryujinx-corvalis","t":"hello"})",
                                      R"({"program_id":"0100152000022000","t":"running"})"}));
}

// Every engine's run, however fast its first events come: the Native monitor's hello from its
// thread, the engine's own line from a pump, the online engine's hello and running from the
// launch itself, the exit from the watcher.
TEST_F(LaunchCommand, EveryEngineAnswersBeforeTheFirstEventOfItsRun) {
  const fs::path root = tmp_ / "runtime";
  state_->paths.native_roots = {root};
  write_file(native::module_dir(layout_.native_dir) / "librecompiled_image.so", "image");
  struct Case {
    const char* engine;
    fs::path program;
  };
  const Case cases[] = {
      {"native", testing_support::place_standin(root / "engine/mk8d-engine")},
      {"compat", compat_},
      {"online", testing_support::place_standin(paths::online_engine_dir(layout_) / "Ryujinx")},
  };
  for (const Case& c : cases) {
    testing_support::write_script(c.program, "out at once\nexit 0\n");
    int late = 0;
    constexpr int kRuns = 10;
    for (int i = 0; i < kRuns; ++i) {
      app_.clear();
      const auto r =
          invoke("launch", std::string(R"({"engine":")") + c.engine + R"(","room":null})",
                 std::chrono::microseconds(500));
      ASSERT_TRUE(r.ok) << c.engine << ": " << r.text;
      ASSERT_TRUE(app_.wait_for("engine://exit")) << c.engine;
      engine::wait_for_pumps();
      // Every thread of this run has ended (the monitor's may still be on its way to its first
      // event after the exit), so no event of this run lands among the next run's.
      ASSERT_TRUE(gates_freed()) << c.engine;
      const auto events = app_.events();
      ASSERT_GE(events.size(), 3u) << c.engine;  // the answer, the line, the exit at least
      if (events[0].name != "answer") ++late;
    }
    EXPECT_EQ(late, 0) << c.engine << ": an event of the run came before the answer in " << late
                       << " of " << kRuns << " runs";
  }
}

// Each launch's gate goes once its run has ended: the threads that kept it have all ended, and
// nothing is kept for the rest of the process.
TEST_F(LaunchCommand, ARunThatHasEndedLeavesNothingBehind) {
  ASSERT_TRUE(gates_freed());
  testing_support::write_script(compat_, "out at once\nexit 0\n");
  for (int i = 0; i < 5; ++i) {
    app_.clear();
    ASSERT_TRUE(invoke("launch", kCompat).ok);
    ASSERT_TRUE(app_.wait_for("engine://exit"));
    engine::wait_for_pumps();
    EXPECT_TRUE(gates_freed()) << "run " << i << ": " << lib::AnswerGate::alive()
                               << " gates still kept";
  }
  // A run that still goes keeps its own gate only.
  testing_support::write_script(compat_, "wait-file go\n");
  ASSERT_TRUE(invoke("launch", kCompat).ok);
  EXPECT_GE(lib::AnswerGate::alive(), 1u);
  write_file(tmp_ / "engine/go", "");
  ASSERT_TRUE(app_.wait_for("engine://exit"));
  engine::wait_for_pumps();
  EXPECT_TRUE(gates_freed());
}

TEST_F(LaunchCommand, OnlineClientWithoutAManifestOnlyMakesTheDataFolder) {
  fs::remove(layout_.content_dir / "manifest.json");
  EXPECT_EQ(invoke("open_online_client").text,
            "Ryujinx Corvalis is not on this PC yet: set it up from the Online page");
  const fs::path ryujinx =
      testing_support::place_standin(paths::online_engine_dir(layout_) / "Ryujinx");
  testing_support::write_script(ryujinx, "account someone\n");
  app_.clear();

  const auto r = invoke("open_online_client");
  ASSERT_TRUE(r.ok) << r.text;
  ASSERT_TRUE(app_.wait_for("online://closed"));
  const fs::path d = layout_.data_dir / "online";
  std::vector<std::string> in_d;
  for (const auto& e : fs::directory_iterator(d))
    in_d.push_back(e.path().filename().string());
  EXPECT_EQ(in_d, std::vector<std::string>{"corvalis_account.txt"});  // the engine's own file
  const json::Value rec = testing_support::standin_records(ryujinx).at(0);
  EXPECT_EQ(testing_support::json_texts(rec.find("argv")),
            (std::vector<std::string>{ryujinx.string(), "-r", d.string()}));
  EXPECT_EQ(lines_starting("Ryujinx Corvalis opened"),
            std::vector<std::string>{"Ryujinx Corvalis opened for the Corvalis Network login"});
  EXPECT_EQ(app_.payloads("online://closed"), std::vector<std::string>{"null"});
  EXPECT_EQ(app_.events(),
            (std::vector<testing_support::Event>{{"answer", "null"}, {"online://closed", "null"}}));
}

TEST_F(LaunchCommand, OnlineClientLaysOutThePreparedGameFirst) {
  const fs::path ryujinx =
      testing_support::place_standin(paths::online_engine_dir(layout_) / "Ryujinx");
  fs::remove_all(layout_.compat_dir / "nand");
  EXPECT_EQ(invoke("open_online_client").text,
            "Firmware not installed yet (No such file or directory (os error 2)): run the "
            "preparation again");
  EXPECT_TRUE(testing_support::standin_records(ryujinx).empty());

  write_file(layout_.compat_dir / "nand/system/Contents/registered/a.nca", "nca");
  ASSERT_TRUE(invoke("open_online_client").ok);
  ASSERT_TRUE(invoke("open_online_client").ok);  // a second window of its own
  ASSERT_TRUE(app_.wait_for("online://closed", 2));
  EXPECT_TRUE(fs::exists(layout_.data_dir / "online/games/0100152000022000/dlc.json"));
  EXPECT_EQ(testing_support::standin_records(ryujinx).size(), 2u);
  EXPECT_EQ(app_.payloads("online://closed").size(), 2u);
}

}  // namespace
