#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/app_handle.hpp"
#include "lib/lib.hpp"

namespace lib_test {

struct RecordedEvent {
  std::string name;
  std::string payload;
  bool operator==(const RecordedEvent&) const = default;
};

// An application handle that records every event and every open request, for any thread.
class RecordingApp final : public lib::AppHandle {
 public:
  void emit(std::string_view name, std::string payload_json) override {
    // Notified under the lock: a waiter that returns may destroy this object at once, so the
    // notification must not touch it after the lock is released.
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), std::move(payload_json)});
    changed_.notify_all();
  }

  std::expected<void, std::string> open_with_default_app(std::string_view path) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(path);
    return {};
  }

  std::vector<RecordedEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Waits until the `nth` event named `name` (counting from 1) has arrived; answers it, or
  // nothing after the timeout.
  std::optional<RecordedEvent> wait_for(
      const std::string& name, std::size_t nth = 1,
      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    std::optional<RecordedEvent> found;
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
  std::vector<RecordedEvent> events_;
  std::vector<std::string> opened_;
};

// Collects the answers a responder gives, so a test can see that exactly one came.
class AnswerBox {
 public:
  lib::Responder responder() {
    return lib::Responder([this](lib::CommandResult r) {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(r));
      changed_.notify_all();
    });
  }

  // Waits for the first answer (10 s at most).
  std::optional<lib::CommandResult> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !answers_.empty(); });
    if (answers_.empty()) return std::nullopt;
    return answers_.front();
  }

  std::size_t count() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<lib::CommandResult> answers_;
};

}  // namespace lib_test
