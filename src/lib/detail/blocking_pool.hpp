#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace lib {

// A pool of threads for blocking work (folder scans, file inspections, machine probes). It grows
// with demand up to `max_threads`; a thread that stays idle for `keep_alive` ends, so a quiet
// launcher holds no threads here. Its threads refer to the pool, so a pool must outlive them: the
// process's pool is never destroyed.
class BlockingPool {
 public:
  using Job = std::move_only_function<void()>;

  explicit BlockingPool(std::size_t max_threads = 512,
                        std::chrono::milliseconds keep_alive = std::chrono::seconds(10));
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Any thread. Queues `job`; a free thread takes it, or a new one is started for it. A job must
  // not let an exception escape (the runtime wraps jobs so they never do).
  void submit(Job job);

  // Any thread. The number of threads alive now, busy or idle.
  std::size_t thread_count() const;

 private:
  void worker_loop();

  const std::size_t max_threads_;
  const std::chrono::milliseconds keep_alive_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

}  // namespace lib
