#pragma once

// An application handle for tests of code that emits events from worker threads: it records every
// event in order and lets a test wait for one. Any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/app_handle.hpp"

namespace testing_support {

struct Event {
  std::string name;
  std::string payload;
  bool operator==(const Event&) const = default;
};

class RecordingApp final : public contract::AppHandle {
 public:
  // Notifies under the lock: once a waiter has seen the event, the emitting thread no longer
  // touches the handle, so a test may destroy it right after its wait.
  void emit(std::string_view name, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), std::move(payload_json)});
    changed_.notify_all();
  }

  std::expected<void, std::string> open_with_default_app(std::string_view) override { return {}; }

  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Forgets every event recorded so far.
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

  // The payloads of the events named `name`, in order.
  std::vector<std::string> payloads(std::string_view name) {
    std::vector<std::string> out;
    for (const auto& e : events()) {
      if (e.name == name) out.push_back(e.payload);
    }
    return out;
  }

  // Waits until the `nth` event named `name` (counting from 1) has arrived; answers it, or
  // nothing after the timeout.
  std::optional<Event> wait_for(std::string_view name, std::size_t nth = 1,
                                std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    std::optional<Event> found;
    changed_.wait_for(lock, timeout, [&] {
      std::size_t seen = 0;
      for (const auto& e : events_) {
        if (e.name == name && ++seen == nth) {
          found = e;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

}  // namespace testing_support
