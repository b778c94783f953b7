#pragma once

#include <functional>
#include <thread>
#include <utility>

namespace process {

// Starts `body` on a new thread that nobody waits for; throws std::system_error when the system
// cannot start one. Code below the command layer that runs work on threads of its own (the
// engine's output pumps and watcher, the Native performance monitor) takes one from its caller
// instead of starting them itself, so that the caller decides when those threads may begin: the
// launch command passes lib::start_thread, which holds them until it has answered
// (src/lib/COMMANDS.md).
using ThreadStart = std::function<void(std::move_only_function<void()>)>;

// The plain start, which begins at once: the thread primitive under lib::start_thread, and the
// default for callers outside a command (tests, tools). Also the start of threads that the
// starting code waits for, which must never be held until an answer that comes after them.
inline void start_detached(std::move_only_function<void()> body) {
  std::thread(std::move(body)).detach();
}

}  // namespace process
