#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "contract/responder.hpp"
#include "lib/lib.hpp"
#include "recording_app.hpp"
#include "within.hpp"

namespace lib_test {

// The recording handle shared by every test program, under the names these tests use.
using RecordedEvent = testing_support::Event;
using RecordingApp = testing_support::RecordingApp;

// Collects the answers a responder gives, so a test can see that exactly one came.
class AnswerBox {
 public:
  contract::Responder responder() {
    auto held = std::make_shared<char>();
    held_ = held;
    return contract::Responder([this, held](contract::CommandResult r) {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(r));
      changed_.notify_all();
    });
  }

  // Waits (10 s at most) until the last responder made here is gone with every copy of its sink:
  // from then on no answer can come.
  bool wait_dropped() {
    return testing_support::wait_until([this] { return held_.expired(); });
  }

  // Waits for the first answer (10 s at most).
  std::optional<contract::CommandResult> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !answers_.empty(); });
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
  std::vector<contract::CommandResult> answers_;
  std::weak_ptr<char> held_;
};

}  // namespace lib_test
