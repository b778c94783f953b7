#include "settings/settings.hpp"

namespace settings {

std::string default_lobby_url() {
  return QV_LOBBY_URL;
}

std::string_view engine_text(Engine engine) {
  switch (engine) {
    case Engine::Native:
      return "native";
    case Engine::Compat:
      return "compat";
    case Engine::Online:
      return "online";
  }
  return "compat";
}

Settings default_settings() {
  return Settings{};
}

Settings clone_settings(const Settings& s) {
  return s;
}

}  // namespace settings
