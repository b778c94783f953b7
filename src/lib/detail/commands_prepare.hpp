#pragma once

#include "lib/detail/request.hpp"

// The hand-offs to the preparation pipeline and the components.
namespace lib::commands {

// Main thread. Claims the busy flag and starts the preparation worker with copies of the
// settings (its engine replaced by the `engine` argument) and of the data layout; answers null.
Answer prepare(const Request& request);

// Main thread. Raises the cancel request and answers null, whatever runs.
Answer cancel_prepare(const Request& request);

// Task. Answers the components' status, worked out on the blocking pool.
Answer components_status(const Request& request);

// Main thread. Claims the busy flag and starts the installation worker for the `name` argument;
// answers null.
Answer install_component(const Request& request);

}  // namespace lib::commands
