#include "lib/state_registry.hpp"

#include <atomic>
#include <mutex>
#include <vector>

namespace lib {

namespace {

std::atomic<AppState*> g_state{nullptr};

// Every state ever registered. They are never destroyed; holding them here keeps them reachable,
// so a replaced one (tests only) is not mistaken for a leak.
std::vector<AppState*>& all_states() {
  static auto* const states = new std::vector<AppState*>();
  return *states;
}

}  // namespace

AppState* registered_state() {
  return g_state.load();
}

void register_state(std::unique_ptr<AppState> state) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  AppState* raw = state.release();
  if (raw != nullptr) all_states().push_back(raw);
  g_state.store(raw);
}

}  // namespace lib
