// running_work: what a page loaded during a preparation or an installation learns of it, and
// that what it learns matches the events queued for the page before it, whatever the worker
// emits meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "contract/app_handle.hpp"
#include "lib_fixture.hpp"

namespace {

std::string step_payload(std::string_view id, std::string_view state,
                         std::string_view progress = "null") {
  return R"({"id":")" + std::string(id) + R"(","label":")" + std::string(id) +
         R"( label","state":")" + std::string(state) + R"(","detail":null,"progress":)" +
         std::string(progress) + "}";
}

// What running_work answers while nothing runs.
nlohmann::json nothing_runs() {
  return nlohmann::json::parse(R"({"engine":false,"preparation":null,"installation":null})");
}

nlohmann::json step_json(std::string_view id, std::string_view state, std::string_view progress) {
  return nlohmann::json::parse(step_payload(id, state, progress));
}

// Applies one event to the steps a page knows: a step event takes its step's place, or joins the
// end; other events change nothing.
void apply_step_event(nlohmann::json& steps, const lib_test::RecordedEvent& event) {
  if (event.name != "prepare://step") return;
  nlohmann::json payload = nlohmann::json::parse(event.payload);
  auto same = std::find_if(steps.begin(), steps.end(),
                           [&](const nlohmann::json& s) { return s["id"] == payload["id"]; });
  if (same == steps.end()) {
    steps.push_back(std::move(payload));
  } else {
    *same = std::move(payload);
  }
}

// Worker bodies that emit what the test scripts, then wait until the test lets them end.
class RunningWorkCommand : public lib_test::LibTest {
 protected:
  void script(std::vector<std::string> steps, std::expected<void, std::string> result = {}) {
    auto body = [this, steps, result](contract::AppHandle& window) {
      for (const std::string& payload : steps)
        window.emit("prepare://step", payload);
      emitted.set_value();
      released.wait();
      return result;
    };
    lib::worker_bodies().prepare_run = [body](contract::AppHandle& window, auto&&...) {
      return body(window);
    };
    lib::worker_bodies().component_install = [body](contract::AppHandle& window, auto&&...) {
      return body(window);
    };
  }

  nlohmann::json running() {
    auto r = invoke("running_work");
    EXPECT_TRUE(r.ok) << r.text;
    return nlohmann::json::parse(r.text);
  }

  std::promise<void> emitted;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
};

TEST_F(RunningWorkCommand, APreparationIsToldWithTheLatestStateOfEachStepInTheOrderTheyCame) {
  start();
  EXPECT_EQ(running(), nothing_runs());
  // Announced steps, a step that first comes running, and updates of the earlier ones.
  script({step_payload("keys", "pending"), step_payload("base", "pending"),
          step_payload("keys", "running"), step_payload("native", "running", "0.25"),
          step_payload("keys", "done", "1"), step_payload("base", "running", "0.5"),
          step_payload("native", "running", "0.75")});
  auto ready = emitted.get_future();
  ASSERT_TRUE(invoke("prepare", R"({"engine":"native"})").ok);
  ready.wait();

  const nlohmann::json expected = {
      {"engine", false},
      {"preparation",
       {{"engine", "native"},
        {"steps",
         {step_json("keys", "done", "1"), step_json("base", "running", "0.5"),
          step_json("native", "running", "0.75")}}}},
      {"installation", nullptr}};
  EXPECT_EQ(running(), expected);
  // A refused start changes nothing of what runs.
  EXPECT_FALSE(invoke("install_component", R"({"name":"online"})").ok);
  EXPECT_FALSE(invoke("prepare", R"({"engine":"compat"})").ok);
  EXPECT_EQ(running(), expected);

  release.set_value();
  ASSERT_TRUE(app.wait_for("prepare://done"));
  EXPECT_EQ(running(), nothing_runs());
}

TEST_F(RunningWorkCommand, AnInstallationIsToldWithItsNameAndItsStepsUntilItsDoneEvent) {
  start();
  script({step_payload("online-engine", "running", "0"),
          step_payload("online-engine", "running", "0.4")},
         std::unexpected("Cancelled"));
  auto ready = emitted.get_future();
  ASSERT_TRUE(invoke("install_component", R"({"name":"online"})").ok);
  ready.wait();
  EXPECT_EQ(running(),
            (nlohmann::json{{"engine", false},
                            {"preparation", nullptr},
                            {"installation",
                             {{"name", "online"},
                              {"steps", {step_json("online-engine", "running", "0.4")}}}}}));
  release.set_value();
  ASSERT_TRUE(app.wait_for("component://done"));
  EXPECT_EQ(running(), nothing_runs());

  // The next work is told from its own start: nothing of the earlier one stays.
  lib::worker_bodies().prepare_run = [](contract::AppHandle&, auto&&...) {
    return std::expected<void, std::string>{};
  };
  ASSERT_TRUE(invoke("prepare", R"({"engine":"compat"})").ok);
  ASSERT_TRUE(app.wait_for("prepare://done"));
  EXPECT_EQ(running(), nothing_runs());
}

TEST_F(RunningWorkCommand, WorkWhoseThreadCannotStartEndsWithItsDoneEvent) {
  start();
  lib::worker_bodies().start_thread = [](std::move_only_function<void()>) {
    throw std::system_error(EAGAIN, std::generic_category());
  };
  for (const char* command : {"prepare", "install_component"}) {
    ASSERT_TRUE(invoke(command, R"({"engine":"compat","name":"online"})").ok) << command;
    EXPECT_EQ(running(), nothing_runs()) << command;
  }
  EXPECT_TRUE(app.wait_for("component://done"));
}

// While a worker emits as fast as it can, each answer equals the steps of the events the page had
// been sent when the record was read: never one it has not been sent yet, never one less. The
// events the test's window had received just before and just after the command bound that moment.
TEST_F(RunningWorkCommand, EachAnswerMatchesTheEventsQueuedBeforeIt) {
  start();
  constexpr int kUpdates = 3000;
  lib::worker_bodies().prepare_run = [](contract::AppHandle& window, auto&&...) {
    for (int i = 0; i < kUpdates; ++i) {
      const std::string id = "step-" + std::to_string(i % 7);
      window.emit("prepare://step",
                  step_payload(id, i % 3 == 0 ? "pending" : "running", std::to_string(i) + "e-4"));
    }
    return std::expected<void, std::string>{};
  };
  ASSERT_TRUE(invoke("prepare", R"({"engine":"compat"})").ok);
  int compared = 0;
  nlohmann::json known = nlohmann::json::array();  // the steps of the first `applied` events
  std::size_t applied = 0;
  for (;;) {
    const std::size_t before = app.events().size();
    const nlohmann::json answer = running();
    const auto events = app.events();
    if (answer["preparation"].is_null()) {
      // Ended: its done event had been queued before the record was read.
      ASSERT_FALSE(events.empty());
      ASSERT_EQ(events.back().name, "prepare://done");
      break;
    }
    while (applied < before)
      apply_step_event(known, events[applied++]);
    bool matched = known == answer["preparation"]["steps"];
    while (!matched && applied < events.size()) {
      apply_step_event(known, events[applied++]);
      matched = known == answer["preparation"]["steps"];
    }
    ASSERT_TRUE(matched) << "between event " << before << " and " << events.size() << ": "
                         << answer.dump();
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
