#include "shell/detail/reload_budget.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace shell {
namespace {

// Three reloads within any minute: a fourth end inside the minute of the first is refused, and
// refused ends do not count; once the first is a minute old, one more is allowed, and a page
// that ends now and then is reloaded every time.
TEST(ReloadBudget, ThreeReloadsWithinAMinute) {
  using std::chrono::seconds;
  ReloadBudget budget;
  const ReloadBudget::Clock::time_point t0{seconds(1000)};
  struct Step {
    seconds at;
    bool allowed;
  };
  const Step steps[] = {
      {seconds(0), true},   {seconds(1), true},   {seconds(2), true},
      {seconds(3), false},  {seconds(59), false}, {seconds(60), true},  // the first is a minute old
      {seconds(60), false}, {seconds(61), true},  {seconds(62), true},
      {seconds(200), true}, {seconds(300), true}, {seconds(400), true},
      {seconds(401), true}, {seconds(402), true}, {seconds(403), false},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(budget.take(t0 + step.at), step.allowed) << "at " << step.at.count() << " s";
  }
}

}  // namespace
}  // namespace shell
