#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace testing_support {

// Runs `work` on a thread of its own and answers whether it returned within `limit`. A call that
// hangs (a read that waits for ever) fails the test instead of the test program: its thread is
// left behind, blocked, until the program ends.
template <class F>
bool finishes_within(std::chrono::milliseconds limit, F work) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread([done, work = std::move(work)]() mutable {
    work();
    done->set_value();
  }).detach();
  return finished.wait_for(limit) == std::future_status::ready;
}

}  // namespace testing_support
