#include "lib/detail/task_runtime.hpp"

#include <system_error>

#include "lib/detail/answer_gate.hpp"
#include "lib/detail/fatal.hpp"

namespace lib {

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
