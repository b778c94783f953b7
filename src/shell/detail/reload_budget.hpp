#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace shell {

// How often the page may be loaded again after its web process ended: a page whose process keeps
// ending (a fault it meets at once, a driver that fails on every start) would otherwise be loaded
// for ever while the user sees a window that never works.
class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t kMaxReloads = 3;
  static constexpr std::chrono::seconds kWindow{60};

  // A reload at `now` is allowed when fewer than kMaxReloads were allowed in the kWindow before
  // it; an allowed one counts from then on, a refused one does not.
  bool take(Clock::time_point now);

 private:
  std::deque<Clock::time_point> taken_;
};

}  // namespace shell
