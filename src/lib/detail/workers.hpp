#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "contract/app_handle.hpp"
#include "lib/detail/answer_gate.hpp"
#include "lib/work_record.hpp"
#include "paths/data_layout.hpp"
#include "process/thread_start.hpp"
#include "settings/settings.hpp"

namespace lib {

// The bodies of the preparation and of a component installation that the workers run. They are
// the pipeline's own functions; tests put slow or scripted ones in their place to observe the
// busy flag. Set them before a worker starts.
struct WorkerBodies {
  std::function<std::expected<void, std::string>(contract::AppHandle&, const paths::DataLayout&,
                                                 const settings::Settings&,
                                                 const std::shared_ptr<std::atomic<bool>>&)>
      prepare_run;
  std::function<std::expected<void, std::string>(contract::AppHandle&, const paths::DataLayout&,
                                                 std::string_view,
                                                 const std::shared_ptr<std::atomic<bool>>&)>
      component_install;
  // Starts a worker's thread: `lib::start_thread`, which holds it until the command has answered.
  // Tests put a refusing one in its place.
  process::ThreadStart start_thread = lib::start_thread;
};

// The window a preparation or installation worker emits through: every event of work `number`
// also keeps the record of the running work up to date (WorkRecord::emit). It refers to the
// window and the record it was made with, which must outlive it; copies share them.
class RecordingWindow final : public contract::AppHandle {
 public:
  RecordingWindow(contract::AppHandle& window, WorkRecord& record, std::uint64_t number)
      : window_(&window), record_(&record), number_(number) {}

  void emit(std::string_view name, std::string payload_json) override {
    record_->emit(number_, *window_, name, std::move(payload_json));
  }
  std::expected<void, std::string> open_with_default_app(std::string_view path_or_url) override {
    return window_->open_with_default_app(path_or_url);
  }

 private:
  contract::AppHandle* window_;
  WorkRecord* record_;
  std::uint64_t number_;
};

// The bodies in use; by default `prepare::run` and `prepare::install_component`.
WorkerBodies& worker_bodies();

// Worker thread. Runs the preparation with its own copies, then clears the busy flag of the
// registered state, then emits `prepare://done`: {"ok":true} or {"message":<error>,"ok":false}.
void prepare_worker(contract::AppHandle& app, paths::DataLayout layout, settings::Settings settings,
                    std::shared_ptr<std::atomic<bool>> cancel);

// Worker thread. Installs the component `name`, then clears the busy flag, then emits
// `component://done`: {"name":<name>,"ok":true} or {"message":<error>,"name":<name>,"ok":false}.
void install_component_worker(contract::AppHandle& app, paths::DataLayout layout, std::string name,
                              std::shared_ptr<std::atomic<bool>> cancel);

// Worker thread (or the command, when its worker could not start). Clears the busy flag of the
// registered state, then emits `prepare://done` for `result`.
void end_preparation(contract::AppHandle& app, const std::expected<void, std::string>& result);

// The same for a component installation and `component://done`.
void end_installation(contract::AppHandle& app, std::string_view name,
                      const std::expected<void, std::string>& result);

// Main thread. Starts `body` on a new thread that nobody waits for, through
// `WorkerBodies::start_thread`. When the system cannot start one, clears the busy flag and
// answers the reason; the caller then ends the work with its done event, so the flag never stays
// set. Started from a command's body, `body` waits until that command has answered (AnswerGate).
[[nodiscard]] std::expected<void, std::string> start_worker_thread(std::function<void()> body,
                                                                   std::atomic<bool>& busy_flag);

}  // namespace lib
