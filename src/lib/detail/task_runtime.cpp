#include "lib/detail/task_runtime.hpp"

#include <system_error>
#include <utility>

#include "lib/detail/answer_gate.hpp"
#include "lib/detail/fatal.hpp"
#include "logs/logs.hpp"

namespace lib {

namespace {

// The command whose body runs on this thread, if any.
thread_local const CommandSpec* body_command = nullptr;

}  // namespace

CommandBodyScope::CommandBodyScope(const CommandSpec& command)
    : previous_(std::exchange(body_command, &command)) {}

CommandBodyScope::~CommandBodyScope() {
  body_command = previous_;
}

std::optional<std::string> pool_wait_refusal() {
  if (body_command == nullptr || body_command->runs == RunsOn::BlockingPool) return std::nullopt;
  std::string text = "command `";
  text += body_command->name;
  text += "` waits on the blocking pool, but its row of the command table says it runs on `";
  text += runs_name(body_command->runs);
  text += "`, not `";
  text += runs_name(RunsOn::BlockingPool);
  text += "`";
  logs::log_line(text);
  return text;
}

void TaskRuntime::spawn(std::move_only_function<void()> task) {
  try {
    start_thread([task = std::move(task)]() mutable {
      try {
        task();
      } catch (...) {
        // Nothing is left to tell: a command task has answered its responder already.
      }
    });
  } catch (const std::system_error& e) {
    fatal(std::string("cannot start a task thread: ") + e.what());
  }
}

TaskRuntime& runtime() {
  // Deliberately leaked: detached threads may still use it while the process ends.
  static TaskRuntime* const instance = new TaskRuntime();
  return *instance;
}

std::string describe_abnormal_end(std::exception_ptr error, std::string_view subject) {
  std::string text = "the ";
  text += subject;
  text += " ended abnormally";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::string_view what = e.what();
    if (!what.empty()) {
      text += ": ";
      text += what;
    }
  } catch (...) {
  }
  return text;
}

}  // namespace lib
