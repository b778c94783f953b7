// running_work: what a page loaded during a preparation or an installation, or after its end,
// learns of it; that what it learns matches the events queued for the page before it, whatever
// the worker emits meanwhile; and forget_ended_work, which lets an ended work's result go once a
// page has shown it.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "base/io_error.hpp"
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

// running_work's answer while only the preparation or the installation `work` is recorded.
nlohmann::json answer_with(std::string_view kind, nlohmann::json work) {
  nlohmann::json answer = nothing_runs();
  answer[std::string(kind)] = std::move(work);
  return answer;
}

// The recorded preparation: its engine, number, steps and end (null while it runs).
nlohmann::json preparation_json(std::string_view engine, std::uint64_t number, nlohmann::json steps,
                                nlohmann::json result = nullptr) {
  return answer_with("preparation", {{"engine", engine},
                                     {"number", number},
                                     {"steps", std::move(steps)},
                                     {"result", std::move(result)}});
}

nlohmann::json installation_json(std::string_view name, std::uint64_t number, nlohmann::json steps,
                                 nlohmann::json result = nullptr) {
  return answer_with("installation", {{"name", name},
                                      {"number", number},
                                      {"steps", std::move(steps)},
                                      {"result", std::move(result)}});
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

  void forget(std::uint64_t number) {
    auto r = invoke("forget_ended_work", R"({"number":)" + std::to_string(number) + "}");
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "null");
  }

  // Work whose body ends at once with `result`, started by `command` with `args`; waits for its
  // `nth` done event.
  void run_at_once(const char* command, std::string_view args, const char* done, std::size_t nth,
                   std::expected<void, std::string> result = {}) {
    lib::worker_bodies().prepare_run = [result](contract::AppHandle&, auto&&...) { return result; };
    lib::worker_bodies().component_install = [result](contract::AppHandle&, auto&&...) {
      return result;
    };
    ASSERT_TRUE(invoke(command, args).ok) << command;
    ASSERT_TRUE(app.wait_for(done, nth)) << command;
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

  const nlohmann::json steps = {step_json("keys", "done", "1"), step_json("base", "running", "0.5"),
                                step_json("native", "running", "0.75")};
  EXPECT_EQ(running(), preparation_json("native", 1, steps));
  // A refused start changes nothing of what runs, and running work is not forgotten.
  EXPECT_FALSE(invoke("install_component", R"({"name":"online"})").ok);
  EXPECT_FALSE(invoke("prepare", R"({"engine":"compat"})").ok);
  forget(1);
  EXPECT_EQ(running(), preparation_json("native", 1, steps));

  release.set_value();
  ASSERT_TRUE(app.wait_for("prepare://done"));
  EXPECT_EQ(running(), preparation_json("native", 1, steps, {{"ok", true}}));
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
            installation_json("online", 1, {step_json("online-engine", "running", "0.4")}));
  release.set_value();
  ASSERT_TRUE(app.wait_for("component://done"));
  // Ended, with its done event's payload, for as long as no page has shown it.
  const nlohmann::json ended =
      installation_json("online", 1, {step_json("online-engine", "running", "0.4")},
                        {{"message", "Cancelled"}, {"name", "online"}, {"ok", false}});
  EXPECT_EQ(running(), ended);
  EXPECT_EQ(running(), ended);

  // The next work is told from its own start: nothing of the earlier one stays.
  run_at_once("prepare", R"({"engine":"compat"})", "prepare://done", 1);
  EXPECT_EQ(running(), preparation_json("compat", 2, nlohmann::json::array(), {{"ok", true}}));
}

TEST_F(RunningWorkCommand, EndedWorkGoesOnlyWhenItsOwnNumberIsForgotten) {
  start();
  // An unknown number, and none at all, change nothing.
  forget(1);
  EXPECT_EQ(running(), nothing_runs());
  run_at_once("prepare", R"({"engine":"compat"})", "prepare://done", 1,
              std::unexpected("prod.keys: gone"));
  const nlohmann::json failed = preparation_json("compat", 1, nlohmann::json::array(),
                                                 {{"message", "prod.keys: gone"}, {"ok", false}});
  forget(2);
  forget(0);
  EXPECT_EQ(running(), failed);
  forget(1);
  EXPECT_EQ(running(), nothing_runs());
  forget(1);
  EXPECT_EQ(running(), nothing_runs());

  // A page that learnt of work 2 cannot make work 3 be forgotten, ended or running.
  run_at_once("install_component", R"({"name":"dlss"})", "component://done", 1);
  run_at_once("install_component", R"({"name":"online"})", "component://done", 2);
  const nlohmann::json third =
      installation_json("online", 3, nlohmann::json::array(), {{"name", "online"}, {"ok", true}});
  forget(2);
  EXPECT_EQ(running(), third);
  script({step_payload("keys", "pending")});
  auto ready = emitted.get_future();
  ASSERT_TRUE(invoke("prepare", R"({"engine":"online"})").ok);
  ready.wait();
  const nlohmann::json fourth =
      preparation_json("online", 4, {step_json("keys", "pending", "null")});
  forget(3);
  forget(4);
  EXPECT_EQ(running(), fourth);
  release.set_value();
  ASSERT_TRUE(app.wait_for("prepare://done", 2));
  forget(4);
  EXPECT_EQ(running(), nothing_runs());
}

TEST_F(RunningWorkCommand, WorkWhoseThreadCannotStartEndsWithItsDoneEvent) {
  start();
  lib::worker_bodies().start_thread = [](std::move_only_function<void()>) {
    throw std::system_error(EAGAIN, std::generic_category());
  };
  const std::string reason = "cannot start a worker thread: " + base::os_error_text(EAGAIN);
  ASSERT_TRUE(invoke("prepare", R"({"engine":"compat"})").ok);
  EXPECT_EQ(running(), preparation_json("compat", 1, nlohmann::json::array(),
                                        {{"message", reason}, {"ok", false}}));
  ASSERT_TRUE(invoke("install_component", R"({"name":"online"})").ok);
  EXPECT_EQ(running(), installation_json("online", 2, nlohmann::json::array(),
                                         {{"message", reason}, {"name", "online"}, {"ok", false}}));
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
    if (!answer["preparation"]["result"].is_null()) {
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
