// The answer of a command comes before any event of the work the command starts, however fast
// that work ends: checked through the dispatcher with one ordered record of answers and events.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "contract/app_handle.hpp"
#include "contract/responder.hpp"
#include "json/parser.hpp"
#include "lib/detail/dispatcher.hpp"
#include "lib/detail/task_runtime.hpp"
#include "lib_fixture.hpp"

namespace {

// Answers and events in the one order they were queued, as the page would see them.
class OrderedRecord final : public contract::AppHandle {
 public:
  void emit(std::string_view name, std::string) override { add(std::string(name)); }
  std::expected<void, std::string> open_with_default_app(std::string_view) override { return {}; }

  // A responder whose answer takes a moment to queue, as a real one may. The pause waits for
  // nothing: it widens the window in which an event could overtake the answer.
  contract::Responder responder() {
    return contract::Responder([this](contract::CommandResult result) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      add(result.ok ? "answer" : "error: " + result.text);
    });
  }

  // Waits until `name` has been recorded; answers the record up to then.
  std::vector<std::string> wait_for(const std::string& name) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      return std::find(entries_.begin(), entries_.end(), name) != entries_.end();
    });
    return entries_;
  }

  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

class AnswerOrder : public lib_test::LibTest {
 protected:
  // Runs `command` `runs` times and expects its answer first and then `done` every time.
  void expect_answer_first(const lib::CommandSpec& command, std::string_view args_json,
                           const std::string& done, int runs) {
    auto args = json::parse(args_json);
    ASSERT_TRUE(args);
    int late = 0;
    for (int i = 0; i < runs; ++i) {
      record.clear();
      lib::dispatch(command, record, *args, record.responder());
      const auto seen = record.wait_for(done);
      ASSERT_GE(seen.size(), 2u) << command.name << " run " << i;
      EXPECT_EQ(seen.back(), done) << command.name << " run " << i;
      if (seen.front() != "answer") ++late;
    }
    EXPECT_EQ(late, 0) << command.name << ": the answer came after an event in " << late << " of "
                       << runs << " runs";
  }

  OrderedRecord record;
};

TEST_F(AnswerOrder, ThePreparationHandOffsAnswerBeforeTheirDoneEvent) {
  start();
  // The workers' bodies end at once, so their done events race the answers.
  lib::worker_bodies().prepare_run = [](contract::AppHandle& app, auto&&...) {
    app.emit("prepare://step", "{}");
    return std::expected<void, std::string>();
  };
  lib::worker_bodies().component_install = [](auto&&...) {
    return std::expected<void, std::string>();
  };
  expect_answer_first(*lib::find_command("prepare"), R"({"engine":"compat"})", "prepare://done",
                      200);
  expect_answer_first(*lib::find_command("install_component"), R"({"name":"online"})",
                      "component://done", 200);
}

TEST_F(AnswerOrder, AWorkerThatCannotStartEndsAfterTheAnswer) {
  start();
  lib::worker_bodies().start_thread = [](std::move_only_function<void()>) {
    throw std::system_error(EAGAIN, std::generic_category());
  };
  // The done event comes from the command itself here, before it has answered.
  expect_answer_first(*lib::find_command("prepare"), R"({"engine":"compat"})", "prepare://done", 5);
  expect_answer_first(*lib::find_command("install_component"), R"({"name":"online"})",
                      "component://done", 5);
}

lib::Answer emits_itself(const lib::Request& request) {
  request.app.emit("test://first", "null");
  request.app.emit("test://done", "null");
  return "null";
}

TEST_F(AnswerOrder, EventsTheBodyEmitsItselfFollowItsAnswerInTheirOrder) {
  for (auto runs : {lib::RunsOn::Task, lib::RunsOn::MainThread}) {
    const lib::CommandSpec command{"emits_itself", runs, {}, emits_itself};
    auto args = json::Value::object({});
    record.clear();
    lib::dispatch(command, record, args, record.responder());
    EXPECT_EQ(record.wait_for("test://done"),
              (std::vector<std::string>{"answer", "test://first", "test://done"}));
  }
}

lib::Answer starts_a_task(const lib::Request& request) {
  contract::AppHandle& app = request.app;
  lib::runtime().spawn([&app] { app.emit("test://done", "null"); });
  return "null";
}

TEST_F(AnswerOrder, WorkStartedByATaskCommandWaitsForItsAnswer) {
  for (auto runs : {lib::RunsOn::Task, lib::RunsOn::MainThread}) {
    const lib::CommandSpec command{"starts_a_task", runs, {}, starts_a_task};
    expect_answer_first(command, "{}", "test://done", 200);
  }
}

lib::Answer starts_and_fails(const lib::Request& request) {
  contract::AppHandle& app = request.app;
  lib::runtime().spawn([&app] { app.emit("test://done", "null"); });
  throw std::runtime_error("late failure");
}

TEST_F(AnswerOrder, WorkOfABodyThatThrowsStillRunsAfterTheAnswer) {
  const lib::CommandSpec command{"starts_and_fails", lib::RunsOn::Task, {}, starts_and_fails};
  auto args = json::Value::object({});
  lib::dispatch(command, record, args, record.responder());
  const auto seen = record.wait_for("test://done");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "error: the command ended abnormally: late failure");
  EXPECT_EQ(seen[1], "test://done");
}

}  // namespace
