#include "launcher_start.hpp"

#include <signal.h>

#include <cstdio>

#include "contract/app_handle.hpp"
#include "lib/lib.hpp"

namespace qvdev {

namespace {

// The driver has no page: events of the started work are dropped.
class SilentAppHandle final : public contract::AppHandle {
 public:
  void emit(std::string_view, std::string) override {}
  std::expected<void, std::string> open_with_default_app(std::string_view) override { return {}; }
};

std::atomic<bool> cancel_flag{false};

void on_signal(int) {
  cancel_flag.store(true);
}

}  // namespace

bool start_like_launcher() {
  // Once per process: a second start-up would rotate the launcher log it just opened and register
  // a second state. Later calls answer the first one's outcome.
  static const bool started = [] {
    // Lives until the process ends: the registered state may refer to it.
    static SilentAppHandle app;
    auto setup = lib::setup_app(app, lib::StartupEnv::from_process());
    if (!setup) {
      std::fprintf(stderr, "%s\n", setup.error().c_str());
      return false;
    }
    return true;
  }();
  return started;
}

const std::atomic<bool>& cancel_on_signals() {
  static_assert(std::atomic<bool>::is_always_lock_free);
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  return cancel_flag;
}

}  // namespace qvdev
