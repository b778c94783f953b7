#pragma once

#include <functional>
#include <thread>
#include <utility>

namespace process {

// Starts `body` on a new thread that nobody waits for; throws std::system_error when the system
// cannot start one. Code that supervises a child on threads of its own takes one, so that its
// caller decides when those threads may begin (the launch command holds them until it has
// answered).
using ThreadStart = std::function<void(std::move_only_function<void()>)>;

// The plain way: a detached thread that begins at once.
inline void start_detached(std::move_only_function<void()> body) {
  std::thread(std::move(body)).detach();
}

}  // namespace process
