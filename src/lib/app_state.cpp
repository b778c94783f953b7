#include "lib/app_state.hpp"

namespace lib {

std::unique_ptr<AppState> make_app_state(paths::DataLayout layout, settings::Settings settings) {
  auto state = std::make_unique<AppState>();
  state->paths = std::move(layout);
  state->settings.value = std::move(settings);
  return state;
}

}  // namespace lib
