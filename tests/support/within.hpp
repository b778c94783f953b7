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

// Checks `condition` every few milliseconds until it holds; answers whether it did within
// `limit`. For a state a test can see but not be told of (a file, a record, a process). The
// default limit only guards against a hang: it returns as soon as the condition holds, and a
// machine whose cores are busy several times over still gets there.
template <class F>
bool wait_until(F condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace testing_support
