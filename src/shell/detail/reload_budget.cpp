#include "shell/detail/reload_budget.hpp"

namespace shell {

bool ReloadBudget::take(Clock::time_point now) {
  while (!taken_.empty() && now - taken_.front() >= kWindow)
    taken_.pop_front();
  if (taken_.size() >= kMaxReloads) return false;
  taken_.push_back(now);
  return true;
}

}  // namespace shell
