#include "engine/stop_request.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>

#include "base/owned.hpp"

namespace engine {

namespace detail {

struct StopState {
  // Counts firings; readable once fired. Non-blocking, so a sender never waits on it.
  base::OwnedFd event{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::atomic<bool> listening{true};

  void signal() {
    const std::uint64_t one = 1;
    // Cannot block or fail short of 2^64 - 1 firings.
    [[maybe_unused]] ssize_t n = ::write(event.get(), &one, sizeof one);
  }
};

}  // namespace detail

StopSender& StopSender::operator=(StopSender&& other) noexcept {
  if (this != &other) {
    if (state_) state_->signal();
    state_ = std::move(other.state_);
  }
  return *this;
}

StopSender::~StopSender() {
  // A sender dropped unfired counts as a stop request.
  if (state_) state_->signal();
}

void StopSender::fire() {
  if (state_ && state_->listening.load()) state_->signal();
}

bool StopSender::listening() const {
  return state_ && state_->listening.load();
}

StopReceiver::~StopReceiver() {
  close();
}

int StopReceiver::fd() const {
  return state_ ? state_->event.get() : -1;
}

void StopReceiver::close() {
  if (state_) state_->listening.store(false);
}

std::pair<StopSender, StopReceiver> make_stop_request() {
  auto state = std::make_shared<detail::StopState>();
  return {StopSender(state), StopReceiver(state)};
}

}  // namespace engine
