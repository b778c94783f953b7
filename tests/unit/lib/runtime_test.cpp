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
