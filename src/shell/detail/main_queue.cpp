#include "shell/detail/main_queue.hpp"

#include <glib.h>

#include <utility>

namespace shell {

MainQueue::MainQueue(std::function<void()> wake, std::chrono::microseconds batch_time)
    : wake_(std::move(wake)), batch_time_(batch_time) {}

void MainQueue::push(std::function<void()> job) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    wake = !std::exchange(wake_pending_, true);
  }
  if (wake) wake_();
}

bool MainQueue::drain() {
  const auto deadline = std::chrono::steady_clock::now() + batch_time_;
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) {
        wake_pending_ = false;
        return false;
      }
      // A producer slightly faster than this thread would otherwise keep it here for ever.
      if (std::chrono::steady_clock::now() >= deadline) return true;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

namespace {

gboolean drain_batch(gpointer data) {
  auto* queue = static_cast<MainQueue*>(data);
  if (queue->drain()) g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, drain_batch, queue, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

void schedule_drain(MainQueue& queue) {
  g_idle_add_full(G_PRIORITY_DEFAULT, drain_batch, &queue, nullptr);
}

}  // namespace shell
