#include "lib/detail/answer_gate.hpp"

#include <utility>

#include "process/thread_start.hpp"

namespace lib {

namespace {

// The gate of the command body running on this thread, if any.
thread_local std::shared_ptr<AnswerGate> current_gate;

std::atomic<std::size_t> gates_alive = 0;

// Work held at a gate. The work goes before the gate (members end in reverse order), so whatever
// it owns that still uses the gate's window ends while the window is there.
struct HeldWork {
  std::shared_ptr<AnswerGate> gate;
  std::move_only_function<void()> work;

  void operator()() {
    gate->wait();
    work();
  }
};

}  // namespace

AnswerGate::AnswerGate(contract::AppHandle& app) : app_(app) {
  gates_alive.fetch_add(1);
}

AnswerGate::~AnswerGate() {
  gates_alive.fetch_sub(1);
}

std::size_t AnswerGate::alive() {
  return gates_alive.load();
}

void AnswerGate::open() {
  // The held events go out under the lock, so an event emitted meanwhile waits and follows them.
  // Notified under the lock too: a held thread that wakes may end and drop the last reference.
  std::lock_guard lock(mutex_);
  for (auto& [name, payload] : held_)
    app_.emit(name, std::move(payload));
  held_.clear();
  open_.store(true);
  opened_.notify_all();
}

void AnswerGate::wait() {
  std::unique_lock lock(mutex_);
  opened_.wait(lock, [this] { return open_.load(); });
}

void AnswerGate::pass(std::string_view name, std::string payload_json) {
  if (!open_.load()) {
    std::unique_lock lock(mutex_);
    if (!open_.load()) {
      held_.emplace_back(std::string(name), std::move(payload_json));
      return;
    }
  }
  app_.emit(name, std::move(payload_json));
}

void AnswerGate::View::emit(std::string_view name, std::string payload_json) {
  gate_.pass(name, std::move(payload_json));
}

std::expected<void, std::string> AnswerGate::View::open_with_default_app(
    std::string_view path_or_url) {
  return gate_.app_.open_with_default_app(path_or_url);
}

AnswerGateScope::AnswerGateScope(std::shared_ptr<AnswerGate> gate)
    : previous_(std::exchange(current_gate, std::move(gate))) {}

AnswerGateScope::~AnswerGateScope() {
  current_gate = std::move(previous_);
}

void start_thread(std::move_only_function<void()> body) {
  if (!current_gate) {
    process::start_detached(std::move(body));
    return;
  }
  process::start_detached(HeldWork{current_gate, std::move(body)});
}

}  // namespace lib
