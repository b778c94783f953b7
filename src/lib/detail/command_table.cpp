#include "lib/detail/command_table.hpp"

#include "lib/detail/commands_core.hpp"
#include "lib/detail/commands_discovery.hpp"
#include "lib/detail/commands_engine.hpp"
#include "lib/detail/commands_mods.hpp"
#include "lib/detail/commands_prepare.hpp"
#include "lib/detail/commands_rooms.hpp"
#include "lib/detail/commands_work.hpp"

namespace lib {

namespace {

namespace c = commands;

// Every command of the page, exactly as the page names it. The bodies live in one file per
// subsystem (commands_*.cpp); this table says where each runs and which JSON arguments it reads,
// in decoding order. A body can read no other key (CommandArgs), and the page's test of its
// commands compares these rows with the page's own table (COMMANDS in
// apps/launcher/src/lib/commands.ts).
// RunsOn's names are brought in inside the table only, so that they cannot meet other names of
// the same spelling (BlockingPool the class) in a unity build.
constexpr auto kCommands = [] {
  using enum RunsOn;
  return std::to_array<CommandSpec>({
      {"get_settings", MainThread, {}, c::get_settings},
      {"save_settings", MainThread, {"settings"}, c::save_settings},
      {"read_log", MainThread, {"which"}, c::read_log},
      {"find_candidates", BlockingPool, {}, c::find_candidates},
      {"scan_game_folder", BlockingPool, {"path"}, c::scan_game_folder},
      {"inspect_keys", BlockingPool, {"path"}, c::inspect_keys},
      {"inspect_firmware", BlockingPool, {"path"}, c::inspect_firmware},
      {"system_info", BlockingPool, {}, c::system_info},
      {"launch", Task, {"engine", "room"}, c::launch},
      {"stop_engine", MainThread, {}, c::stop_engine},
      {"running_work", MainThread, {}, c::running_work},
      {"forget_ended_work", MainThread, {"number"}, c::forget_ended_work},
      {"open_online_client", MainThread, {}, c::open_online_client},
      {"list_mods", MainThread, {}, c::list_mods},
      {"set_mod_enabled", MainThread, {"name", "enabled"}, c::set_mod_enabled},
      {"mods_folder", MainThread, {}, c::mods_folder},
      {"open_folder", MainThread, {"which"}, c::open_folder},
      {"prepare", MainThread, {"engine"}, c::prepare},
      {"cancel_prepare", MainThread, {}, c::cancel_prepare},
      {"components_status", BlockingPool, {}, c::components_status},
      {"install_component", MainThread, {"name"}, c::install_component},
      {"list_rooms", Task, {}, c::list_rooms},
      {"host_room", Task, {}, c::host_room},
      {"stop_room", Task, {}, c::stop_room},
      {"room_status", Task, {}, c::room_status},
  });
}();

constexpr bool names_unique() {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    for (std::size_t j = i + 1; j < kCommands.size(); ++j) {
      if (kCommands[i].name == kCommands[j].name) return false;
    }
  }
  return true;
}
static_assert(names_unique(), "every command name must be unique");

}  // namespace

std::string_view runs_name(RunsOn runs) {
  switch (runs) {
    case RunsOn::MainThread:
      return "main";
    case RunsOn::Task:
      return "task";
    case RunsOn::BlockingPool:
      return "pool";
  }
  return "unknown";
}

std::span<const CommandSpec> command_table() {
  return kCommands;
}

const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace lib
