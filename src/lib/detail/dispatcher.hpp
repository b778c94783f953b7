#pragma once

#include <string>
#include <string_view>

#include "contract/app_handle.hpp"
#include "contract/responder.hpp"
#include "json/value.hpp"
#include "lib/detail/command_table.hpp"

namespace lib {

// Main thread. Runs one request of the command `entry`. A main-thread command runs its body now
// and answers before returning; a task or blocking-pool command starts a task on the runtime,
// which decodes the arguments, runs the body and answers. Only the body of a blocking-pool command
// may wait on the runtime's blocking pool; another one's wait is refused (pool_wait_refusal). A
// body that throws is answered with the description of that abnormal end. `app` must outlive every
// task and worker it starts.
void dispatch(const CommandSpec& entry, contract::AppHandle& app, json::Value args,
              contract::Responder responder);

// Any thread. The bridge's own text for a command name that matches no command.
std::string unknown_command_text(std::string_view command);

}  // namespace lib
