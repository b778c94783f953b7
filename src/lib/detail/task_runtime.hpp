#pragma once

#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lib/detail/blocking_pool.hpp"
#include "lib/detail/command_table.hpp"

namespace lib {

// Makes `command` the command whose body runs on this thread for the scope's lifetime (the
// previous one comes back after it); the dispatcher sets it around each body. One thread.
class CommandBodyScope {
 public:
  explicit CommandBodyScope(const CommandSpec& command);
  CommandBodyScope(const CommandBodyScope&) = delete;
  CommandBodyScope& operator=(const CommandBodyScope&) = delete;
  ~CommandBodyScope();

 private:
  const CommandSpec* previous_;
};

// Any thread. The refusal of a wait on the blocking pool from the command body running on this
// thread when its row of the command table does not say BlockingPool: a main-thread body that
// waits on the pool would hold the window still until the work ends, and a task row that does
// would make the table's "runs" column say less than what happens. The text names the command
// and its row's `runs`, and also goes to the launcher log. Nothing outside a body, or in the body
// of a BlockingPool row.
std::optional<std::string> pool_wait_refusal();

// The backend's own runtime, free of any window toolkit: task threads for the commands that run
// as tasks, and a pool for blocking work whose results come back as futures.
class TaskRuntime {
 public:
  TaskRuntime() = default;
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Any thread. Runs `task` on a new thread of its own, started by `start_thread`; nobody waits for
  // it. Commands come at the pace of a user, so a thread per task costs nothing and a long task
  // never holds up another. An exception that escapes `task` is dropped; command tasks answer
  // before that can happen. A thread that cannot be started ends the launcher. Started from a
  // command's body, `task` waits until that command has answered (AnswerGate); the body must not
  // wait for it.
  void spawn(std::move_only_function<void()> task);

  // Any thread. Runs `job` on the blocking pool. The future holds the job's value, or the
  // exception that ended it; for a body that may not wait on the pool (pool_wait_refusal), a
  // std::logic_error with the refusal and the job is not run.
  template <class F>
  std::future<std::invoke_result_t<F>> spawn_blocking(F job) {
    using R = std::invoke_result_t<F>;
    std::promise<R> promise;
    std::future<R> future = promise.get_future();
    if (auto refusal = pool_wait_refusal()) {
      promise.set_exception(std::make_exception_ptr(std::logic_error(*refusal)));
      return future;
    }
    pool_.submit([job = std::move(job), promise = std::move(promise)]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          job();
          promise.set_value();
        } else {
          promise.set_value(job());
        }
      } catch (...) {
        promise.set_exception(std::current_exception());
      }
    });
    return future;
  }

  BlockingPool& blocking_pool() { return pool_; }

 private:
  BlockingPool pool_;
};

// Any thread. The process's runtime. It is made on first use and never destroyed, so threads that
// still run while the process ends never see it go away.
TaskRuntime& runtime();

// Any thread. How the runtime describes work that ended with `error` instead of a result:
// "the <subject> ended abnormally: <what>", or without the colon part for an exception that
// carries no text.
std::string describe_abnormal_end(std::exception_ptr error, std::string_view subject = "job");

namespace detail {
// What run_blocking answers for a job that returns R.
template <class R>
struct BlockingAnswer {
  using type = std::expected<R, std::string>;
};
template <class T>
struct BlockingAnswer<std::expected<T, std::string>> {
  using type = std::expected<T, std::string>;
};
}  // namespace detail

// Task threads. Runs `job` on the runtime's blocking pool and waits for it. A job that ends
// abnormally gives the runtime's description as the error. A job that itself answers
// std::expected<T, std::string> gives that expected back, its own error or the runtime's. In the
// body of a command whose row does not say BlockingPool, the job is not run and the error is
// pool_wait_refusal's text.
template <class F>
auto run_blocking(F job) {
  using R = std::invoke_result_t<F>;
  using Answer = typename detail::BlockingAnswer<R>::type;
  if (auto refusal = pool_wait_refusal()) return Answer(std::unexpect, std::move(*refusal));
  // The exception is described on the pool thread, so only text comes back: an exception object
  // shared by two threads is counted inside the C++ runtime, out of ThreadSanitizer's sight.
  auto future = runtime().spawn_blocking([job = std::move(job)]() mutable -> Answer {
    try {
      if constexpr (std::is_void_v<R>) {
        job();
        return Answer();
      } else {
        return Answer(job());
      }
    } catch (...) {
      return Answer(std::unexpect, describe_abnormal_end(std::current_exception()));
    }
  });
  try {
    return future.get();
  } catch (...) {
    // A job the pool never ran: its promise was broken.
    return Answer(std::unexpect, describe_abnormal_end(std::current_exception()));
  }
}

}  // namespace lib
