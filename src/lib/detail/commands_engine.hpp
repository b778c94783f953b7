#pragma once

#include "lib/detail/request.hpp"

// The engine commands: machine facts, launch, stop and the online client's window.
namespace lib::commands {

Answer system_info(const Request& request);         // task, blocking pool
Answer launch(const Request& request);              // task
Answer stop_engine(const Request& request);         // main thread
Answer open_online_client(const Request& request);  // main thread

}  // namespace lib::commands

#include "contract/app_handle.hpp"
#include "process/process.hpp"

namespace lib {

// The body of the thread that open_online_client starts: waits for the online engine it opened
// (a failed wait is ignored), then emits online://closed with null. Its own thread.
void online_client_watcher(process::Child child, contract::AppHandle& app);

}  // namespace lib
