#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>
#include <thread>

#include "contract/responder.hpp"
#include "lib/detail/dispatcher.hpp"
#include "lib/detail/task_runtime.hpp"
#include "lib_fixture.hpp"
#include "within.hpp"

namespace {

lib::Answer throwing_body(const lib::Request&) {
  throw std::runtime_error("boom");
}
lib::Answer thread_body(const lib::Request&) {
  std::ostringstream id;
  id << std::this_thread::get_id();
  return "\"" + id.str() + "\"";
}

std::string this_thread_id() {
  std::ostringstream id;
  id << std::this_thread::get_id();
  return "\"" + id.str() + "\"";
}

TEST(Dispatch, AThrowingBodyIsAnsweredExactlyOnce) {
  lib_test::RecordingApp app;
  for (auto runs : {lib::RunsOn::MainThread, lib::RunsOn::Task}) {
    lib::CommandSpec command{"boom", runs, {}, throwing_body};
    lib_test::AnswerBox box;
    lib::dispatch(command, app, json::Value::object({}), box.responder());
    auto answer = box.wait();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->text, "the command ended abnormally: boom");
    ASSERT_TRUE(box.wait_dropped());
    EXPECT_EQ(box.count(), 1u);
  }
}

TEST(Dispatch, MainThreadBodiesRunInsideTheCallAndTasksElsewhere) {
  lib_test::RecordingApp app;
  lib_test::AnswerBox main_box;
  lib::dispatch({"m", lib::RunsOn::MainThread, {}, thread_body}, app, json::Value::object({}),
                main_box.responder());
  // Answered before dispatch returned, on this thread.
  ASSERT_EQ(main_box.count(), 1u);
  EXPECT_EQ(main_box.wait()->text, this_thread_id());

  lib_test::AnswerBox task_box;
  lib::dispatch({"t", lib::RunsOn::Task, {}, thread_body}, app, json::Value::object({}),
                task_box.responder());
  auto answer = task_box.wait();
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->text, this_thread_id());
}

TEST(Responder, AnswersOnceAndAnswersAnErrorWhenDroppedSilent) {
  lib_test::AnswerBox box;
  {
    contract::Responder r = box.responder();
    r.resolve("1");
    r.reject("late");
    r.resolve("2");
  }
  EXPECT_EQ(box.count(), 1u);
  EXPECT_EQ(box.wait()->text, "1");

  lib_test::AnswerBox dropped;
  {
    contract::Responder r = dropped.responder();
    contract::Responder moved = std::move(r);
  }
  ASSERT_EQ(dropped.count(), 1u);
  EXPECT_FALSE(dropped.wait()->ok);
  EXPECT_EQ(dropped.wait()->text, "internal error: the command ended without an answer");
}

TEST(RunBlocking, GivesTheJobsResultOrTheRuntimesDescriptionOfItsAbnormalEnd) {
  auto value = lib::run_blocking([] { return 42; });
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 42);

  auto thrown = lib::run_blocking([]() -> int { throw std::runtime_error("disk on fire"); });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error(), "the job ended abnormally: disk on fire");

  auto other = lib::run_blocking([]() -> std::expected<int, std::string> { throw 7; });
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "the job ended abnormally");

  // A job's own error text comes back unchanged.
  auto own = lib::run_blocking(
      []() -> std::expected<int, std::string> { return std::unexpected("no such folder"); });
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error(), "no such folder");
}

// Bodies that wait on the blocking pool, the usual way and through the future itself; each
// answers what its job returned.
lib::Answer pool_body(const lib::Request&) {
  return lib::run_blocking([]() -> lib::Answer { return "\"pooled\""; });
}
lib::Answer future_body(const lib::Request&) {
  return lib::runtime().spawn_blocking([]() -> lib::Answer { return "\"pooled\""; }).get();
}

// The table's "runs" is what happens: a main-thread body that waited on the pool would hold the
// window still for the whole job, and a task row that did would say less than it does.
TEST(Dispatch, OnlyABlockingPoolRowsBodyMayWaitOnThePool) {
  struct Case {
    lib::RunsOn runs;
    lib::Handler body;
    const char* answer;
  };
  const std::string refused_main =
      "command `scan` waits on the blocking pool, but its row of the command table says it runs "
      "on `main`, not `pool`";
  const std::string refused_task =
      "command `scan` waits on the blocking pool, but its row of the command table says it runs "
      "on `task`, not `pool`";
  const Case cases[] = {
      {lib::RunsOn::MainThread, pool_body, refused_main.c_str()},
      {lib::RunsOn::Task, pool_body, refused_task.c_str()},
      {lib::RunsOn::BlockingPool, pool_body, "\"pooled\""},
      // Through the future, the refusal is the exception that ended the body.
      {lib::RunsOn::MainThread, future_body,
       "the command ended abnormally: command `scan` waits on the blocking pool, but its row of "
       "the "
       "command table says it runs on `main`, not `pool`"},
      {lib::RunsOn::BlockingPool, future_body, "\"pooled\""},
  };
  lib_test::RecordingApp app;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(lib::runs_name(c.runs)) + " " + c.answer);
    lib_test::AnswerBox box;
    lib::dispatch({"scan", c.runs, {}, c.body}, app, json::Value::object({}), box.responder());
    auto answer = box.wait();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ok, c.runs == lib::RunsOn::BlockingPool);
    EXPECT_EQ(answer->text, c.answer);
  }
  // Outside a body (tests, the driver's own steps) the pool serves any thread.
  auto value = lib::run_blocking([] { return 1; });
  EXPECT_TRUE(value.has_value());
}

TEST(BlockingPool, RunsJobsSideBySideAndLetsIdleThreadsGo) {
  // Never destroyed: its threads refer to it until they end.
  static auto* const pool = new lib::BlockingPool(8, std::chrono::milliseconds(50));
  std::latch all_started(4);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> finished{0};
  for (int i = 0; i < 4; ++i) {
    pool->submit([&] {
      all_started.count_down();
      released.wait();
      finished++;
    });
  }
  // Four blocking jobs run at once: none waits for another to end.
  all_started.wait();
  EXPECT_EQ(pool->thread_count(), 4u);
  release.set_value();
  EXPECT_TRUE(testing_support::wait_until([] { return pool->thread_count() == 0; }));
  EXPECT_EQ(finished.load(), 4);
}

}  // namespace
