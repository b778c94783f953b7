#pragma once

#include <memory>

#include "lib/app_state.hpp"

namespace lib {

// Any thread. The registered application state, or nullptr before start-up has registered it.
AppState* registered_state();

// Main thread. Makes `state` the application state for the rest of the process; it is never
// destroyed, so worker threads may use it while the process ends. A later registration (only
// tests make one) replaces which state commands see; the earlier one stays alive.
void register_state(std::unique_ptr<AppState> state);

}  // namespace lib
