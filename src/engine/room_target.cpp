#include "engine/room_target.hpp"

#include "json/decode.hpp"

namespace engine {

std::expected<RoomTarget, std::string> room_target_from_value(const json::Value& v) {
  // The record reader also takes a field array; a room is only ever an object.
  if (v.kind != json::Value::Kind::Object) {
    return std::unexpected(json::invalid_type(v, "struct RoomTarget").message);
  }
  auto room = json::from_value<RoomTarget>(v);
  if (!room) return std::unexpected(std::move(room.error().message));
  return std::move(*room);
}

std::string game_version_label(std::uint32_t update_version) {
  if (update_version == 0x170000) return "4.0.1";
  if (update_version == 0x140000) return "3.0.4";
  return "v" + std::to_string(update_version);
}

bool is_valid_driver_name(std::string_view name) {
  // Every allowed character is one ASCII byte, so any other byte (a multi-byte character
  // included) refuses the name and the byte count is the character count.
  if (name.size() < 4 || name.size() > 20) return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == ' ' || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string multiplayer_target(std::string_view name, const RoomTarget& room) {
  std::string out(name);
  if (!room.password.empty()) {
    out += ':';
    out += room.password;
  }
  out += '@';
  out += room.address;
  out += ':';
  out += std::to_string(room.port);
  return out;
}

}  // namespace engine
