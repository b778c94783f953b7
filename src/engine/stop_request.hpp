#pragma once

#include <memory>
#include <utility>

// The one-shot stop request of a launched engine: the launcher keeps the sending end, the
// engine's watcher the receiving end.
namespace engine {

namespace detail {
struct StopState;
}

// The sending end. Firing it, or dropping it unfired, asks the watcher to stop the engine. Any
// thread; move-only.
class StopSender {
 public:
  StopSender(StopSender&&) noexcept = default;
  StopSender& operator=(StopSender&& other) noexcept;
  StopSender(const StopSender&) = delete;
  StopSender& operator=(const StopSender&) = delete;
  ~StopSender();

  // Asks the watcher to stop its engine. When the watcher no longer listens, nothing happens.
  void fire();
  // True while the watcher has seen neither the end of its engine nor a stop request.
  bool listening() const;

 private:
  friend std::pair<StopSender, class StopReceiver> make_stop_request();
  explicit StopSender(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::StopState> state_;
};

// The receiving end, held by the watcher. Move-only.
class StopReceiver {
 public:
  StopReceiver(StopReceiver&&) noexcept = default;
  StopReceiver& operator=(StopReceiver&&) noexcept = default;
  StopReceiver(const StopReceiver&) = delete;
  StopReceiver& operator=(const StopReceiver&) = delete;
  ~StopReceiver();

  // A descriptor that becomes readable (POLLIN) once the request was fired or its sender dropped.
  int fd() const;
  // From now on the sender reports that nobody listens; the watcher calls it as soon as its
  // first wait is over.
  void close();

 private:
  friend std::pair<StopSender, StopReceiver> make_stop_request();
  explicit StopReceiver(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::StopState> state_;
};

// Any thread. A new stop request: its sending and receiving ends.
std::pair<StopSender, StopReceiver> make_stop_request();

}  // namespace engine
