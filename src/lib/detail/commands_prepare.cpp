#include "lib/detail/commands_prepare.hpp"

#include <mutex>

#include "components/status.hpp"
#include "i18n/tr.hpp"
#include "lib/detail/args.hpp"
#include "lib/detail/task_runtime.hpp"
#include "lib/detail/workers.hpp"

namespace lib::commands {

Answer prepare(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  auto engine = arg_engine(request, "engine");
  if (!engine) return std::unexpected(engine.error());
  AppState& s = **state;

  if (s.preparing.exchange(true)) {
    return std::unexpected(std::string(i18n::tr("A preparation is already running")));
  }
  settings::Settings copy;
  {
    std::lock_guard lock(s.settings.mutex);
    copy = settings::clone_settings(s.settings.value);
  }
  // Only the worker's copy takes the argument; the stored settings keep their own engine.
  copy.engine = *engine;
  paths::DataLayout layout = paths::clone_data_layout(s.paths);
  std::shared_ptr<std::atomic<bool>> cancel = s.cancel_requested;
  cancel->store(false);

  // Its events, the done event of a worker that could not start included, keep the record of the
  // running work, which a page loaded during the run asks for (running_work).
  RecordingWindow window(
      request.app, s.work,
      s.work.begin(WorkKind::Preparation, std::string(settings::engine_text(*engine))));
  auto started = start_worker_thread(
      [window, layout = std::move(layout), copy = std::move(copy), cancel]() mutable {
        prepare_worker(window, std::move(layout), std::move(copy), std::move(cancel));
      },
      s.preparing);
  if (!started) end_preparation(window, std::unexpected(started.error()));
  return "null";
}

Answer cancel_prepare(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  (*state)->cancel_requested->store(true);
  return "null";
}

Answer components_status(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  paths::DataLayout layout = paths::clone_data_layout((*state)->paths);
  return run_blocking(
      [layout = std::move(layout)] { return components::to_json(components::status(layout)); });
}

Answer install_component(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  auto name = arg_text(request, "name");
  if (!name) return std::unexpected(name.error());
  AppState& s = **state;

  // The name is judged by the worker, which reports an unknown one through its done event.
  if (s.preparing.exchange(true)) {
    return std::unexpected(std::string(i18n::tr("Another preparation is running")));
  }
  paths::DataLayout layout = paths::clone_data_layout(s.paths);
  std::shared_ptr<std::atomic<bool>> cancel = s.cancel_requested;
  cancel->store(false);

  RecordingWindow window(request.app, s.work, s.work.begin(WorkKind::Installation, *name));
  std::string component = *name;
  auto started = start_worker_thread(
      [window, layout = std::move(layout), name = std::move(*name), cancel]() mutable {
        install_component_worker(window, std::move(layout), std::move(name), std::move(cancel));
      },
      s.preparing);
  if (!started) end_installation(window, component, std::unexpected(started.error()));
  return "null";
}

}  // namespace lib::commands
