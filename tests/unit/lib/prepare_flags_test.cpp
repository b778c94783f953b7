#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <system_error>
#include <thread>

#include "contract/app_handle.hpp"
#include "contract/responder.hpp"
#include "lib_fixture.hpp"
#include "settings/settings.hpp"

namespace {

// Preparation bodies that hold their worker until the test lets it go, recording what they saw.
struct HeldBody {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs{0};
  std::atomic<bool> cancel_seen_at_start{true};
  std::atomic<settings::Engine> engine{settings::Engine::Compat};
};

class PrepareFlags : public lib_test::LibTest {
 protected:
  void hold_workers() {
    lib::worker_bodies().prepare_run =
        [this](
            contract::AppHandle&, const paths::DataLayout&, const settings::Settings& s,
            const std::shared_ptr<std::atomic<bool>>& cancel) -> std::expected<void, std::string> {
      held.runs++;
      held.engine = s.engine;
      held.cancel_seen_at_start = cancel->load();
      held.released.wait();
      return {};
    };
    lib::worker_bodies().component_install =
        [this](contract::AppHandle&, const paths::DataLayout&, std::string_view name,
               const std::shared_ptr<std::atomic<bool>>&) -> std::expected<void, std::string> {
      held.runs++;
      held.released.wait();
      if (name == "online") return {};
      return std::unexpected("Unknown component: " + std::string(name));
    };
  }

  HeldBody held;
};

TEST_F(PrepareFlags, OfTwoConcurrentStartsExactlyOneWins) {
  start();
  hold_workers();
  std::latch go(2);
  contract::CommandResult results[2];
  std::thread racers[2];
  for (int i = 0; i < 2; ++i) {
    racers[i] = std::thread([&, i] {
      lib_test::AnswerBox box;
      go.arrive_and_wait();
      lib::invoke_handler(app, "prepare", R"({"engine":"compat"})", box.responder());
      results[i] = *box.wait();
    });
  }
  for (auto& t : racers)
    t.join();

  int won = (results[0].ok ? 1 : 0) + (results[1].ok ? 1 : 0);
  EXPECT_EQ(won, 1);
  const auto& lost = results[0].ok ? results[1] : results[0];
  EXPECT_EQ(lost.text, "A preparation is already running");
  // An installation is refused with its own text while the preparation runs.
  auto install = invoke("install_component", R"({"name":"online"})");
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(install.text, "Another preparation is running");

  held.release.set_value();
  auto done = app.wait_for("prepare://done");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->payload, R"({"ok":true})");
  EXPECT_EQ(held.runs.load(), 1);
  EXPECT_FALSE(lib::registered_state()->preparing.load());
}

TEST_F(PrepareFlags, TheWorkerGetsTheArgumentsEngineWhileTheStoredOneStays) {
  start();
  hold_workers();
  held.release.set_value();
  ASSERT_TRUE(invoke("prepare", R"({"engine":"native"})").ok);
  ASSERT_TRUE(app.wait_for("prepare://done"));
  EXPECT_EQ(held.engine.load(), settings::Engine::Native);
  EXPECT_NE(invoke("get_settings").text.find(R"("engine":"compat")"), std::string::npos);
}

TEST_F(PrepareFlags, ACancelBeforeTheStartIsForgottenByTheNextRun) {
  start();
  hold_workers();
  held.release.set_value();
  auto cancelled = invoke("cancel_prepare");
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "null");
  EXPECT_TRUE(lib::registered_state()->cancel_requested->load());

  ASSERT_TRUE(invoke("prepare", R"({"engine":"compat"})").ok);
  ASSERT_TRUE(app.wait_for("prepare://done"));
  EXPECT_FALSE(held.cancel_seen_at_start.load());
}

TEST_F(PrepareFlags, TheFlagIsClearedBeforeTheDoneEventAndTheFailureIsReported) {
  start();
  // The real pipeline with no files chosen: the keys step fails, and the done event carries the
  // same text as that step's error event.
  ASSERT_TRUE(invoke("prepare", R"({"engine":"compat"})").ok);
  auto done = app.wait_for("prepare://done");
  ASSERT_TRUE(done);
  const std::string message = "prod.keys: No such file or directory (os error 2)";
  EXPECT_EQ(done->payload, "{\"message\":\"" + message + "\",\"ok\":false}");
  auto events = app.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].payload,
            R"({"id":"keys","label":"Copying the keys","state":"error","detail":")" + message +
                R"(","progress":null})");
  EXPECT_FALSE(lib::registered_state()->preparing.load());
  // A new start is accepted as soon as the done event is out.
  ASSERT_TRUE(invoke("prepare", R"({"engine":"compat"})").ok);
  ASSERT_TRUE(app.wait_for("prepare://done", 2));
}

// An application handle that sends `prepare` again from inside the first `prepare://done`, as the
// page may do on receiving it.
class AnsweringApp final : public contract::AppHandle {
 public:
  void emit(std::string_view name, std::string payload) override {
    if (name == "prepare://done" && dones.fetch_add(1) == 0) {
      lib::invoke_handler(*this, "prepare", R"({"engine":"compat"})", second.responder());
    }
    recorder.emit(name, std::move(payload));
  }
  std::expected<void, std::string> open_with_default_app(std::string_view) override { return {}; }

  std::atomic<int> dones{0};
  lib_test::AnswerBox second;
  lib_test::RecordingApp recorder;
};

TEST_F(PrepareFlags, APrepareSentOnReceivingTheDoneEventIsAccepted) {
  AnsweringApp answering;
  ASSERT_TRUE(lib::setup_app(answering, startup_env()));
  hold_workers();
  held.release.set_value();
  lib_test::AnswerBox first;
  lib::invoke_handler(answering, "prepare", R"({"engine":"compat"})", first.responder());
  ASSERT_TRUE(first.wait()->ok);
  ASSERT_TRUE(answering.recorder.wait_for("prepare://done", 2));
  auto second = answering.second.wait();
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->ok) << second->text;
  EXPECT_EQ(held.runs.load(), 2);
}

TEST_F(PrepareFlags, ARefusedStartKeepsTheCancelOfTheRunningOne) {
  start();
  hold_workers();
  ASSERT_TRUE(invoke("prepare", R"({"engine":"compat"})").ok);
  ASSERT_TRUE(invoke("cancel_prepare").ok);
  EXPECT_FALSE(invoke("prepare", R"({"engine":"compat"})").ok);
  EXPECT_FALSE(invoke("install_component", R"({"name":"online"})").ok);
  EXPECT_TRUE(lib::registered_state()->cancel_requested->load());
  held.release.set_value();
  ASSERT_TRUE(app.wait_for("prepare://done"));
}

TEST_F(PrepareFlags, AWorkerThatCannotStartFreesTheFlagAndEndsWithItsDoneEvent) {
  start();
  lib::worker_bodies().start_thread = [](std::move_only_function<void()>) {
    throw std::system_error(EAGAIN, std::generic_category());
  };
  auto answer = invoke("prepare", R"({"engine":"compat"})");
  EXPECT_TRUE(answer.ok);
  auto done = app.wait_for("prepare://done");
  ASSERT_TRUE(done);
  const std::string message =
      "cannot start a worker thread: Resource temporarily unavailable (os error 11)";
  EXPECT_EQ(done->payload, "{\"message\":\"" + message + "\",\"ok\":false}");
  EXPECT_FALSE(lib::registered_state()->preparing.load());

  ASSERT_TRUE(invoke("install_component", R"({"name":"online"})").ok);
  auto installed = app.wait_for("component://done");
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->payload,
            "{\"message\":\"" + message + "\",\"name\":\"online\",\"ok\":false}");
  EXPECT_FALSE(lib::registered_state()->preparing.load());
}

TEST_F(PrepareFlags, AnInstallationReportsItsNameAndBlocksAPreparation) {
  start();
  hold_workers();
  ASSERT_TRUE(invoke("install_component", R"({"name":"nope"})").ok);
  auto second = invoke("prepare", R"({"engine":"compat"})");
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.text, "A preparation is already running");

  held.release.set_value();
  auto done = app.wait_for("component://done");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->payload, R"({"message":"Unknown component: nope","name":"nope","ok":false})");
  EXPECT_FALSE(lib::registered_state()->preparing.load());

  ASSERT_TRUE(invoke("install_component", R"({"name":"online"})").ok);
  ASSERT_TRUE(app.wait_for("component://done", 2));
  EXPECT_EQ(app.events().back().payload, R"({"name":"online","ok":true})");
}

TEST_F(PrepareFlags, RefusalsAreWordedInItalianWhenItalianIsActive) {
  start();
  hold_workers();
  ASSERT_TRUE(invoke("prepare", R"({"engine":"compat"})").ok);
  i18n::ITALIAN.store(true);
  std::string busy_it(i18n::tr("A preparation is already running"));
  std::string another_it(i18n::tr("Another preparation is running"));
  auto second = invoke("prepare", R"({"engine":"compat"})");
  auto install = invoke("install_component", R"({"name":"online"})");
  i18n::ITALIAN.store(false);
  held.release.set_value();
  ASSERT_TRUE(app.wait_for("prepare://done"));
  EXPECT_NE(busy_it, "A preparation is already running");
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.text, busy_it);
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(install.text, another_it);
}

}  // namespace
