#pragma once

#include <chrono>
#include <functional>

namespace components {

// The monotonic clock that progress reports measure their intervals with: steady_clock::now, or a
// fake one that tests pass.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

}  // namespace components
