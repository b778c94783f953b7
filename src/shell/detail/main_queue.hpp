#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace shell {

// One first-in-first-out queue of jobs for the main thread. Answers and events from every
// thread pass through it, so the page sees them in the order they were produced.
class MainQueue {
 public:
  // How long one drain may run jobs before it gives the loop back: well under a frame, so
  // input, drawing and the page's requests keep their turn during a burst of events.
  static constexpr std::chrono::microseconds kDefaultBatchTime{4000};

  // `wake` asks the main loop to call drain() soon; it is called from the pushing thread, once
  // per batch.
  explicit MainQueue(std::function<void()> wake,
                     std::chrono::microseconds batch_time = kDefaultBatchTime);

  // Any thread.
  void push(std::function<void()> job);

  // Main thread. Runs queued jobs in order, also jobs pushed while it runs, until the queue is
  // empty or the batch time is spent. Answers true when jobs are left: the caller calls drain()
  // again soon, and no wake is asked for them meanwhile.
  bool drain();

 private:
  std::function<void()> wake_;
  const std::chrono::microseconds batch_time_;
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool wake_pending_ = false;
};

// Main thread. Drains `queue` from the default main context: at default priority, and a batch
// that leaves jobs behind goes on at idle priority, after input and drawing. This is the wake
// the shell gives its queue.
void schedule_drain(MainQueue& queue);

}  // namespace shell
