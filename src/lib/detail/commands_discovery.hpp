#pragma once

#include "lib/detail/request.hpp"

// The discovery commands: finding and inspecting the user's game folder, keys and firmware. Each
// runs as a task and does its work on the runtime's blocking pool (`run_blocking`).
namespace lib::commands {

Answer find_candidates(const Request& request);
Answer scan_game_folder(const Request& request);
Answer inspect_keys(const Request& request);
Answer inspect_firmware(const Request& request);

}  // namespace lib::commands
