#include "lib/detail/workers.hpp"

#include <system_error>

#include "base/io_error.hpp"
#include "json/record.hpp"
#include "lib/detail/answer_gate.hpp"
#include "lib/detail/task_runtime.hpp"
#include "lib/state_registry.hpp"
#include "prepare/install_component.hpp"
#include "prepare/run.hpp"

namespace lib {

namespace {

// The payloads of prepare://done and component://done. Their keys are sorted ("message" before
// "ok"); the message is there only when the work failed.
struct PrepareDone {
  std::optional<std::string> message;
  bool ok = false;
};

struct ComponentDone {
  std::optional<std::string> message;
  std::string name;
  bool ok = false;
};

constexpr auto json_record(json::Tag<PrepareDone>) {
  return json::record<PrepareDone>("PrepareDone", json::Missing::Fail,
                                   json::Field{"message", &PrepareDone::message, json::Empty::Omit},
                                   json::Field{"ok", &PrepareDone::ok});
}

constexpr auto json_record(json::Tag<ComponentDone>) {
  return json::record<ComponentDone>(
      "ComponentDone", json::Missing::Fail,
      json::Field{"message", &ComponentDone::message, json::Empty::Omit},
      json::Field{"name", &ComponentDone::name}, json::Field{"ok", &ComponentDone::ok});
}

std::optional<std::string> failure_of(const std::expected<void, std::string>& result) {
  if (result) return std::nullopt;
  return result.error();
}

// Clears the busy flag through the registered state; with no state there is nothing to clear.
void clear_preparing() {
  if (AppState* state = registered_state()) state->preparing.store(false);
}

}  // namespace

WorkerBodies& worker_bodies() {
  static WorkerBodies* const bodies = new WorkerBodies{prepare::run, prepare::install_component};
  return *bodies;
}

void end_preparation(contract::AppHandle& app, const std::expected<void, std::string>& result) {
  std::string payload =
      json::to_json(PrepareDone{failure_of(result), result.has_value()}, json::Style::Compact);
  // Cleared before the event, so a command sent on receiving it is accepted.
  clear_preparing();
  app.emit("prepare://done", std::move(payload));
}

void end_installation(contract::AppHandle& app, std::string_view name,
                      const std::expected<void, std::string>& result) {
  std::string payload =
      json::to_json(ComponentDone{failure_of(result), std::string(name), result.has_value()},
                    json::Style::Compact);
  clear_preparing();
  app.emit("component://done", std::move(payload));
}

void prepare_worker(contract::AppHandle& app, paths::DataLayout layout, settings::Settings settings,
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

void install_component_worker(contract::AppHandle& app, paths::DataLayout layout, std::string name,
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
    worker_bodies().start_thread(std::move(body));
  } catch (const std::system_error& e) {
    busy_flag.store(false);
    return std::unexpected("cannot start a worker thread: " +
                           base::os_error_text(e.code().value()));
  }
  return {};
}

}  // namespace lib
