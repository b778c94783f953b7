#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "contract/app_handle.hpp"

namespace lib {

// Holds back the work a command starts until the command's answer has been given, so the page
// never sees an event of that work before the answer of the command that started it.
//
// The dispatcher makes one gate per request and opens it once the answer has been queued. The
// gate holds two things back:
// - threads: while a command's body runs, its thread has a current gate, and the threads started
//   from it through `start_thread` (the one way; `TaskRuntime::spawn`, `start_worker_thread` and
//   the engine's supervision threads all start through it) wait at the gate before their first
//   step;
// - events: the body's window (`app()`, its Request::app) keeps what is emitted through it while
//   the gate is closed (by the body itself, or by work it waits for), and passes it on in order
//   when the gate opens, before any held thread goes on.
// Blocking-pool jobs are not held: a body waits for them before it can answer.
//
// A held thread keeps its gate, and with it the window it emits through, until it ends; the
// last one to end frees the gate, so a request leaves nothing behind.
class AnswerGate {
 public:
  // `app`: the window the request came from; it outlives every gate.
  explicit AnswerGate(contract::AppHandle& app);
  AnswerGate(const AnswerGate&) = delete;
  AnswerGate& operator=(const AnswerGate&) = delete;
  ~AnswerGate();

  // The command's window: valid as long as the gate, that is while the body runs and in every
  // thread held at the gate.
  contract::AppHandle& app() { return view_; }

  // Any thread. Emits the held events in their order, then lets every held thread go; later
  // events pass at once and later waits return at once.
  void open();
  // Any thread. Returns once the gate is open.
  void wait();

  // Any thread. How many gates exist: it falls back once the work of each request has ended.
  static std::size_t alive();

 private:
  // The window seen through the gate.
  class View final : public contract::AppHandle {
   public:
    explicit View(AnswerGate& gate) : gate_(gate) {}
    void emit(std::string_view name, std::string payload_json) override;
    std::expected<void, std::string> open_with_default_app(std::string_view path_or_url) override;

   private:
    AnswerGate& gate_;
  };

  void pass(std::string_view name, std::string payload_json);

  contract::AppHandle& app_;
  View view_{*this};
  std::mutex mutex_;
  std::condition_variable opened_;
  // Set under the mutex once the held events are out; read without it on the way of each event.
  std::atomic<bool> open_ = false;
  std::vector<std::pair<std::string, std::string>> held_;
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

// Any thread. The one way the backend starts a thread of its own work (src/lib/COMMANDS.md):
// runs `body` on a new thread that nobody waits for. Started from a command's body (a thread with
// a current gate), `body` keeps that gate and first waits until the command has answered;
// elsewhere it begins at once. Throws std::system_error when the system cannot start a thread.
// A process::ThreadStart: modules below this one that start threads take it from their caller.
void start_thread(std::move_only_function<void()> body);

}  // namespace lib
