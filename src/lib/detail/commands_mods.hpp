#pragma once

#include "lib/detail/request.hpp"

// The mod and folder commands. Main thread.
namespace lib::commands {

Answer list_mods(const Request& request);
Answer set_mod_enabled(const Request& request);
Answer mods_folder(const Request& request);
Answer open_folder(const Request& request);

}  // namespace lib::commands
