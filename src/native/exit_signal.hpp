#pragma once

#include <chrono>
#include <memory>
#include <utility>

// The one-shot exit signal of a Native run: the engine's watcher holds the sending end and fires
// it once the runtime has ended; the log monitor holds the receiving end and stops.
namespace native {

namespace detail {
struct ExitState;
}

// Firing it, or dropping it unfired, tells the monitor to end. Any thread; move-only.
class ExitSender {
 public:
  ExitSender(ExitSender&&) noexcept = default;
  ExitSender& operator=(ExitSender&& other) noexcept;
  ExitSender(const ExitSender&) = delete;
  ExitSender& operator=(const ExitSender&) = delete;
  ~ExitSender();

  void fire();

 private:
  friend std::pair<ExitSender, class ExitReceiver> make_exit_signal();
  explicit ExitSender(std::shared_ptr<detail::ExitState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::ExitState> state_;
};

class ExitReceiver {
 public:
  ExitReceiver(ExitReceiver&&) noexcept = default;
  ExitReceiver& operator=(ExitReceiver&&) noexcept = default;
  ExitReceiver(const ExitReceiver&) = delete;
  ExitReceiver& operator=(const ExitReceiver&) = delete;

  // Waits up to `timeout`; true as soon as the signal has fired (or its sender was dropped).
  bool wait_for(std::chrono::milliseconds timeout) const;

 private:
  friend std::pair<ExitSender, ExitReceiver> make_exit_signal();
  explicit ExitReceiver(std::shared_ptr<detail::ExitState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::ExitState> state_;
};

// Any thread. A new exit signal: its sending and receiving ends.
std::pair<ExitSender, ExitReceiver> make_exit_signal();

}  // namespace native
