#include "lib/commands_engine.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include "lib/args.hpp"
#include "lib/pending_subsystems.hpp"
#include "lib/task_runtime.hpp"
#include "machine/system_info.hpp"

namespace lib::commands {

namespace {

Answer pending(const Request& request) {
  return std::unexpected(not_available_text("The command " + std::string(request.command)));
}

}  // namespace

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
  // A missing `room` or a null one means no room; its reader comes with the launch itself.
  (void)arg_optional_value(request, "room");
  return pending(request);
}

Answer stop_engine(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  std::optional<EngineStopSender> sender;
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
  return pending(request);
}

}  // namespace lib::commands
