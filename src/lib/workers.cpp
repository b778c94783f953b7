#include "lib/workers.hpp"

#include <system_error>
#include <thread>

#include "json/writer.hpp"
#include "lib/answer_gate.hpp"
#include "lib/fatal.hpp"
#include "lib/pending_subsystems.hpp"
#include "lib/state_registry.hpp"
#include "lib/task_runtime.hpp"

namespace lib {

namespace {

// Clears the busy flag through the registered state; with no state there is nothing to clear.
void clear_preparing() {
  if (AppState* state = registered_state()) state->preparing.store(false);
}

}  // namespace

WorkerBodies& worker_bodies() {
  static WorkerBodies* const bodies = new WorkerBodies{prepare::run, components::install};
  return *bodies;
}

void prepare_worker(AppHandle& app, paths::DataLayout layout, settings::Settings settings,
                    std::shared_ptr<std::atomic<bool>> cancel) {
  std::expected<void, std::string> result;
  try {
    result = worker_bodies().prepare_run(app, layout, settings, cancel);
  } catch (...) {
    // A body that ends abnormally still frees the busy flag and ends the run with a done event.
    result = std::unexpected(describe_abnormal_end(std::current_exception(), "preparation"));
  }
  // The keys of the done payload come out sorted: "message" before "ok".
  json::Writer w(json::Style::Compact);
  w.begin_object();
  if (!result) {
    w.key("message");
    w.string(result.error());
  }
  w.key("ok");
  w.boolean(result.has_value());
  w.end_object();
  // Cleared before the event, so a command sent on receiving it is accepted.
  clear_preparing();
  app.emit("prepare://done", w.take());
}

void install_component_worker(AppHandle& app, paths::DataLayout layout, std::string name,
                              std::shared_ptr<std::atomic<bool>> cancel) {
  std::expected<void, std::string> result;
  try {
    result = worker_bodies().component_install(app, layout, name, cancel);
  } catch (...) {
    result = std::unexpected(describe_abnormal_end(std::current_exception(), "installation"));
  }
  json::Writer w(json::Style::Compact);
  w.begin_object();
  if (!result) {
    w.key("message");
    w.string(result.error());
  }
  w.key("name");
  w.string(name);
  w.key("ok");
  w.boolean(result.has_value());
  w.end_object();
  clear_preparing();
  app.emit("component://done", w.take());
}

void start_worker_thread(std::function<void()> body, std::atomic<bool>& busy_flag) {
  try {
    std::thread(hold_until_answered(std::move(body))).detach();
  } catch (const std::system_error& e) {
    busy_flag.store(false);
    fatal(std::string("cannot start a worker thread: ") + e.what());
  }
}

}  // namespace lib
