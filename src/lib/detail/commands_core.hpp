#pragma once

#include "lib/detail/request.hpp"

// The core commands: the settings and the log tail. Main thread.
namespace lib::commands {

// Answers the current settings record in its compact JSON form. Never fails.
Answer get_settings(const Request& request);

// Writes the `settings` argument to the settings file, then switches the message language and
// replaces the record in memory. A failed write answers its error and changes nothing.
Answer save_settings(const Request& request);

// Answers the last 200 lines of the engine log (`which` "engine") or of the launcher log (any
// other value), joined by line feeds; the empty text when the file cannot be read.
Answer read_log(const Request& request);

}  // namespace lib::commands
