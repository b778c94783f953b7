#include "lib/detail/commands_engine.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "corvalis/command.hpp"
#include "corvalis/data_dir.hpp"
#include "engine/launch.hpp"
#include "engine/room_target.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "lib/detail/answer_gate.hpp"
#include "lib/detail/args.hpp"
#include "lib/detail/task_runtime.hpp"
#include "logs/logs.hpp"
#include "machine/system_info.hpp"
#include "paths/file_ops.hpp"
#include "paths/locators.hpp"
#include "paths/manifest.hpp"

namespace lib {

namespace {

// Clears the `launching` flag on every way out of the launch.
struct ClearOnExit {
  std::atomic<bool>& flag;
  ~ClearOnExit() { flag.store(false); }
};

Answer fail(std::string_view english) {
  return std::unexpected(std::string(i18n::tr(english)));
}

}  // namespace

void online_client_watcher(process::Child child, contract::AppHandle& app) {
  (void)child.wait();
  app.emit("online://closed", "null");
}

namespace commands {

Answer system_info(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  // The probe works on its own copy of the layout and reads no other shared state.
  return run_blocking([layout = paths::clone_data_layout((*state)->paths)]() -> Answer {
    return machine::to_json(machine::collect_system_info(layout));
  });
}

Answer launch(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  auto engine = arg_engine(request, "engine");
  if (!engine) return std::unexpected(engine.error());
  auto room_value = arg_optional_value(request, "room");
  if (!room_value) return std::unexpected(room_value.error());
  std::optional<engine::RoomTarget> room;
  if (const json::Value* value = *room_value) {
    auto read = engine::room_target_from_value(*value);
    if (!read) return std::unexpected(invalid_arg_text(request, "room", read.error()));
    room = std::move(*read);
  }
  AppState& app_state = **state;

  // Read, never claimed: a preparation that starts after this check is not held off.
  if (app_state.preparing.load()) return fail("Wait for the preparation to finish");
  // The flag belongs to the launch in progress: a refused second launch leaves it set.
  if (app_state.launching.exchange(true)) return fail("The game is already starting");
  const ClearOnExit clear{app_state.launching};
  {
    std::lock_guard lock(app_state.engine_stop.mutex);
    const auto& stored = app_state.engine_stop.value;
    if (stored && stored->listening()) return fail("The game is already running");
  }
  settings::Settings copy;
  {
    std::lock_guard lock(app_state.settings.mutex);
    copy = settings::clone_settings(app_state.settings.value);
  }
  copy.engine = *engine;
  const paths::DataLayout layout = paths::clone_data_layout(app_state.paths);

  // The run's supervision threads (pumps, monitor, watcher) start like every thread of a body:
  // held at the command's gate, their events come after the answer, and each keeps the window it
  // emits through.
  engine::LaunchOptions options;
  options.start_thread = lib::start_thread;
  auto sender = engine::launch_engine(request.app, layout, copy, room, options);
  if (!sender) return std::unexpected(std::move(sender.error()));
  std::optional<engine::StopSender> previous;
  {
    std::lock_guard lock(app_state.engine_stop.mutex);
    previous = std::exchange(app_state.engine_stop.value, std::move(*sender));
  }
  // `previous` goes here, outside the lock; its watcher no longer listened (checked above).
  return "null";
}

Answer stop_engine(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  std::optional<engine::StopSender> sender;
  {
    std::lock_guard lock((*state)->engine_stop.mutex);
    sender = std::exchange((*state)->engine_stop.value, std::nullopt);
  }
  // Fired outside the lock; the watcher does the rest and reports it with engine://exit.
  if (sender) sender->fire();
  return "null";
}

Answer open_online_client(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  const paths::DataLayout& layout = (*state)->paths;
  const auto install = paths::find_online_engine(layout);
  if (!install)
    return fail("Ryujinx Corvalis is not on this PC yet: set it up from the Online page");
  if (const auto manifest = paths::load_manifest(layout)) {
    if (auto laid_out = corvalis::setup_data_dir(layout, *manifest); !laid_out) {
      return std::unexpected(std::move(laid_out.error()));
    }
  } else if (auto made = paths::create_dir_all(corvalis::data_folder(layout)); !made) {
    return std::unexpected(made.error().text());
  }
  settings::Settings copy;
  {
    std::lock_guard lock((*state)->settings.mutex);
    copy = settings::clone_settings((*state)->settings.value);
  }
  process::SpawnSpec spawn_spec = corvalis::build_command(*install, layout, copy, std::nullopt);
  // The user's window: it shares the launcher's streams, belongs to no supervision and is not
  // killed with its handle (its watcher waits for it).
  spawn_spec.stdin_mode = process::Stdin::Inherit;
  spawn_spec.stdout_mode = process::Output::Inherit;
  spawn_spec.stderr_mode = process::Output::Inherit;
  spawn_spec.kill_on_drop = false;
  auto child = process::spawn(spawn_spec);
  if (!child) {
    return std::unexpected(
        i18n::fill(i18n::tr("Ryujinx Corvalis did not start: {e}"), {{"e", child.error().text()}}));
  }
  logs::log_line("Ryujinx Corvalis opened for the Corvalis Network login");
  runtime().spawn([child = std::move(*child), &app = request.app]() mutable {
    online_client_watcher(std::move(child), app);
  });
  return "null";
}

}  // namespace commands

}  // namespace lib
