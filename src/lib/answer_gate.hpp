#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace lib {

// Holds back the work a command starts until the command's answer has been given, so the page
// never sees an event of that work before the answer of the command that started it.
//
// While a command's body runs, its thread has a current gate; threads started through the
// runtime's hand-offs (`TaskRuntime::spawn`, `start_worker_thread`) during that time wait at the
// gate before their first step, and the dispatcher opens it once the answer has been queued.
// Blocking-pool jobs are not held: a body waits for them before it can answer.
class AnswerGate {
 public:
  // Any thread. Lets every held thread go; later waits return at once.
  void open();
  // Any thread. Returns once the gate is open.
  void wait();

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Makes `gate` the current gate of this thread for the scope's lifetime (the previous one
// comes back after it). One thread.
class AnswerGateScope {
 public:
  explicit AnswerGateScope(std::shared_ptr<AnswerGate> gate);
  AnswerGateScope(const AnswerGateScope&) = delete;
  AnswerGateScope& operator=(const AnswerGateScope&) = delete;
  ~AnswerGateScope();

 private:
  std::shared_ptr<AnswerGate> previous_;
};

// Any thread. `work` as it must run on a thread started now: when this thread has a current
// gate, the work first waits for it to open; otherwise `work` unchanged.
std::move_only_function<void()> hold_until_answered(std::move_only_function<void()> work);

}  // namespace lib
