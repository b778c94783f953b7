#include "lib/detail/commands_rooms.hpp"

#include <mutex>
#include <utility>

#include "json/record.hpp"
#include "lib/detail/args.hpp"
#include "online/lobby.hpp"
#include "online/room.hpp"

namespace lib::commands {

namespace {

// The answer of room_status: address and port are null while no room is hosted.
struct RoomStatus {
  std::optional<std::string> address;
  bool hosting = false;
  std::optional<std::uint16_t> port;
};

constexpr auto json_record(json::Tag<RoomStatus>) {
  return json::record<RoomStatus>(
      "RoomStatus", json::Missing::Fail, json::Field{"address", &RoomStatus::address},
      json::Field{"hosting", &RoomStatus::hosting}, json::Field{"port", &RoomStatus::port});
}

}  // namespace

Answer list_rooms(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  std::string lobby_url;
  {
    std::lock_guard lock((*state)->settings.mutex);
    lobby_url = (*state)->settings.value.online.lobbyUrl;
  }
  auto rooms = online::fetch_lobby_rooms(lobby_url);
  if (!rooms) return std::unexpected(rooms.error());
  return online::rooms_json(*rooms);
}

Answer host_room(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  AppState& st = **state;
  // Held for the whole operation: a status, a stop or a second host waits for this one.
  std::lock_guard lock(st.room.mutex);
  auto copy_settings = [&st] {
    std::lock_guard settings_lock(st.settings.mutex);
    return settings::clone_settings(st.settings.value);
  };
  auto info = online::host_room(st.room.value, copy_settings, st.paths);
  if (!info) return std::unexpected(info.error());
  return online::hosted_room_json(*info);
}

Answer stop_room(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  // The lock is held until the room has stopped, so a host or a status waits for it.
  std::lock_guard lock((*state)->room.mutex);
  std::optional<online::HostedRoom> room = std::exchange((*state)->room.value, std::nullopt);
  if (room) online::stop_room(std::move(*room));
  return "null";
}

Answer room_status(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  std::lock_guard lock((*state)->room.mutex);
  const std::optional<online::HostedRoom>& room = (*state)->room.value;
  RoomStatus status;
  if (room) status = {room->address, true, room->port};
  return json::to_json(status, json::Style::Compact);
}

}  // namespace lib::commands
