#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace shell {

// One first-in-first-out queue of jobs for the main thread. Answers and events from every
// thread pass through it, so the page sees them in the order they were produced.
class MainQueue {
 public:
  // `wake` asks the main loop to call drain() soon; it is called from the pushing thread, once
  // per batch.
  explicit MainQueue(std::function<void()> wake);

  // Any thread.
  void push(std::function<void()> job);

  // Main thread. Runs every queued job in order, including jobs pushed while it runs.
  void drain();

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool wake_pending_ = false;
};

}  // namespace shell
