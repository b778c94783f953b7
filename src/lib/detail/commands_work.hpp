#pragma once

#include "lib/detail/request.hpp"

// What runs in the backend, for a page that loads while it runs or before it has shown its end.
namespace lib::commands {

// Main thread. Answers whether the last launched engine runs and what preparation or component
// installation runs or has ended unseen, with the latest step event of each of its steps and its
// end (COMMANDS.md).
Answer running_work(const Request& request);

// Main thread. Forgets the ended preparation or installation of the argument `number`, once a page
// has shown its end; running work and work of another number stay.
Answer forget_ended_work(const Request& request);

}  // namespace lib::commands
