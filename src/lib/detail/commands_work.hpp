#pragma once

#include "lib/detail/request.hpp"

// What runs in the backend, for a page that loads while it runs.
namespace lib::commands {

// Main thread. Answers whether the last launched engine runs and what preparation or component
// installation runs, with the latest step event of each of its steps (COMMANDS.md).
Answer running_work(const Request& request);

}  // namespace lib::commands
