#include "lib/detail/blocking_pool.hpp"

#include <system_error>

#include "lib/detail/fatal.hpp"
#include "process/thread_start.hpp"

namespace lib {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : max_threads_(max_threads == 0 ? 1 : max_threads), keep_alive_(keep_alive) {}

void BlockingPool::submit(Job job) {
  bool grow = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    // Start a thread only when the idle ones cannot take every queued job; at the cap, jobs
    // wait for the next thread that becomes free.
    if (queue_.size() > idle_ && threads_ < max_threads_) {
      ++threads_;
      grow = true;
    }
  }
  if (grow) {
    // Started plainly, not through lib::start_thread: a pool thread outlives the request that
    // made it and serves later ones, and the body that submits a job waits for it before it
    // answers, so holding the thread until the answer could never end.
    try {
      process::start_detached([this] { worker_loop(); });
    } catch (const std::system_error& e) {
      fatal(std::string("cannot start a thread of the blocking pool: ") + e.what());
    }
  } else {
    wake_.notify_one();
  }
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

void BlockingPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      ++idle_;
      bool got_work = wake_.wait_for(lock, keep_alive_, [this] { return !queue_.empty(); });
      --idle_;
      if (!got_work) {
        --threads_;
        return;
      }
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    // The job is destroyed outside the lock: its captures may be heavy.
    job = nullptr;
    lock.lock();
  }
}

}  // namespace lib
