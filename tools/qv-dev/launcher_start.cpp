#include "launcher_start.hpp"

#include <signal.h>

#include <cstdio>

#include "contract/app_handle.hpp"
#include "lib/instance.hpp"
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

int start_like_launcher() {
  // Once per process: a second start-up would rotate the launcher log it just opened and register
  // a second state. Later calls answer the first one's outcome.
  static const int status = [] {
    const lib::StartupEnv env = lib::StartupEnv::from_process();
    // The lock comes first, so a refused start leaves the running launcher's files alone.
    if (auto claimed = lib::claim_data_folder(env); !claimed) {
      std::fprintf(stderr, "%s\n", claimed.error().text.c_str());
      // A data folder that cannot be made ends like a base folder that cannot be made.
      return claimed.error().folder ? 1 : 2;
    }
    // Lives until the process ends: the registered state may refer to it.
    static SilentAppHandle app;
    auto setup = lib::setup_app(app, env);
    if (!setup) {
      std::fprintf(stderr, "%s\n", setup.error().c_str());
      return 1;
    }
    return 0;
  }();
  return status;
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
