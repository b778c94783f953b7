#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "json/value.hpp"

namespace engine {

// The online room to join with the Emulator engine, as the page sends it with `launch`.
struct RoomTarget {
  std::string address;
  std::uint16_t port = 0;
  std::string password;  // empty for an open room
  bool operator==(const RoomTarget&) const = default;
};

constexpr auto json_record(json::Tag<RoomTarget>) {
  return json::record<RoomTarget>(
      "RoomTarget", json::Missing::Fail, json::Field{"address", &RoomTarget::address},
      json::Field{"port", &RoomTarget::port}, json::Field{"password", &RoomTarget::password});
}

// A RoomTarget from its JSON object: all three keys required, a key given twice refused, other
// keys ignored, the port a whole number from 0 to 65535. Fails with the reader's text. Any thread.
[[nodiscard]] std::expected<RoomTarget, std::string> room_target_from_value(const json::Value& v);

// The texts of the update version the engine is told: 0x170000 "4.0.1", 0x140000 "3.0.4",
// anything else "v" and the number in decimal. Any thread.
std::string game_version_label(std::uint32_t update_version);

// True for 4 to 20 characters (counted as Unicode characters), each an ASCII letter or digit, a
// space, ".", "_" or "-". Any thread.
bool is_valid_driver_name(std::string_view name);

// The join argument: "name:password@address:port", or "name@address:port" for an open room.
// Nothing is escaped. Any thread.
std::string multiplayer_target(std::string_view name, const RoomTarget& room);

}  // namespace engine
