#include "lib/answer_gate.hpp"

#include <utility>

namespace lib {

namespace {

// The gate of the command body running on this thread, if any.
thread_local std::shared_ptr<AnswerGate> current_gate;

}  // namespace

void AnswerGate::open() {
  // Notified under the lock: a held thread that wakes may end and drop the last reference.
  std::lock_guard lock(mutex_);
  open_ = true;
  opened_.notify_all();
}

void AnswerGate::wait() {
  std::unique_lock lock(mutex_);
  opened_.wait(lock, [this] { return open_; });
}

AnswerGateScope::AnswerGateScope(std::shared_ptr<AnswerGate> gate)
    : previous_(std::exchange(current_gate, std::move(gate))) {}

AnswerGateScope::~AnswerGateScope() {
  current_gate = std::move(previous_);
}

std::move_only_function<void()> hold_until_answered(std::move_only_function<void()> work) {
  if (!current_gate) return work;
  return [gate = current_gate, work = std::move(work)]() mutable {
    gate->wait();
    work();
  };
}

}  // namespace lib
