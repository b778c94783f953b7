#pragma once

#include "lib/request.hpp"

// The engine commands: machine facts, launch, stop and the online client's window.
namespace lib::commands {

Answer system_info(const Request& request);         // task, blocking pool
Answer launch(const Request& request);              // task
Answer stop_engine(const Request& request);         // main thread
Answer open_online_client(const Request& request);  // main thread

}  // namespace lib::commands
