#include "lib/commands_mods.hpp"

#include "lib/args.hpp"
#include "lib/pending_subsystems.hpp"

namespace lib::commands {

namespace {

Answer pending(const Request& request) {
  return std::unexpected(not_available_text("The command " + std::string(request.command)));
}

}  // namespace

Answer list_mods(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  return pending(request);
}

Answer set_mod_enabled(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  auto name = arg_text(request, "name");
  if (!name) return std::unexpected(name.error());
  auto enabled = arg_bool(request, "enabled");
  if (!enabled) return std::unexpected(enabled.error());
  return pending(request);
}

Answer mods_folder(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  return pending(request);
}

Answer open_folder(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  auto which = arg_text(request, "which");
  if (!which) return std::unexpected(which.error());
  return pending(request);
}

}  // namespace lib::commands
