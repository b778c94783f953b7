#include "native/exit_signal.hpp"

#include <condition_variable>
#include <mutex>

namespace native {

namespace detail {

struct ExitState {
  std::mutex mutex;
  std::condition_variable changed;
  bool fired = false;

  void fire() {
    {
      std::lock_guard lock(mutex);
      fired = true;
    }
    changed.notify_all();
  }
};

}  // namespace detail

ExitSender& ExitSender::operator=(ExitSender&& other) noexcept {
  if (this != &other) {
    if (state_) state_->fire();
    state_ = std::move(other.state_);
  }
  return *this;
}

ExitSender::~ExitSender() {
  if (state_) state_->fire();
}

void ExitSender::fire() {
  if (state_) state_->fire();
}

bool ExitReceiver::wait_for(std::chrono::milliseconds timeout) const {
  if (!state_) return true;
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [this] { return state_->fired; });
}

std::pair<ExitSender, ExitReceiver> make_exit_signal() {
  auto state = std::make_shared<detail::ExitState>();
  return {ExitSender(state), ExitReceiver(state)};
}

}  // namespace native
