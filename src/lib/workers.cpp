#include "lib/workers.hpp"

#include <nx/io_error.hpp>
#include <system_error>
#include <thread>

#include "json/writer.hpp"
#include "lib/answer_gate.hpp"
#include "lib/state_registry.hpp"
#include "lib/task_runtime.hpp"
#include "prepare/install_component.hpp"
#include "prepare/run.hpp"

namespace lib {

namespace {

// Clears the busy flag through the registered state; with no state there is nothing to clear.
void clear_preparing() {
  if (AppState* state = registered_state()) state->preparing.store(false);
}

}  // namespace

WorkerBodies& worker_bodies() {
  static WorkerBodies* const bodies = new WorkerBodies{prepare::run, prepare::install_component};
  return *bodies;
}

void end_preparation(AppHandle& app, const std::expected<void, std::string>& result) {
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

void end_installation(AppHandle& app, std::string_view name,
                      const std::expected<void, std::string>& result) {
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

void prepare_worker(AppHandle& app, paths::DataLayout layout, settings::Settings settings,
                    std::shared_ptr<std::atomic<bool>> cancel) {
  std::expected<void, std::string> result;
  try {
    result = worker_bodies().prepare_run(app, layout, settings, cancel);
  } catch (...) {
    // A body that ends abnormally still frees the busy flag and ends the run with a done event.
    result = std::unexpected(describe_abnormal_end(std::current_exception(), "preparation"));
  }
  end_preparation(app, result);
}

void install_component_worker(AppHandle& app, paths::DataLayout layout, std::string name,
                              std::shared_ptr<std::atomic<bool>> cancel) {
  std::expected<void, std::string> result;
  try {
    result = worker_bodies().component_install(app, layout, name, cancel);
  } catch (...) {
    result = std::unexpected(describe_abnormal_end(std::current_exception(), "installation"));
  }
  end_installation(app, name, result);
}

std::expected<void, std::string> start_worker_thread(std::function<void()> body,
                                                     std::atomic<bool>& busy_flag) {
  try {
    worker_bodies().start_thread(hold_until_answered(std::move(body)));
  } catch (const std::system_error& e) {
    busy_flag.store(false);
    return std::unexpected("cannot start a worker thread: " + nx::os_error_text(e.code().value()));
  }
  return {};
}

}  // namespace lib
