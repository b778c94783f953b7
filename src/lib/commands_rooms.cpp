#include "lib/commands_rooms.hpp"

#include <mutex>
#include <utility>

#include "json/writer.hpp"
#include "lib/args.hpp"
#include "lib/pending_subsystems.hpp"

namespace lib::commands {

namespace {

Answer pending(const Request& request) {
  return std::unexpected(not_available_text("The command " + std::string(request.command)));
}

}  // namespace

Answer list_rooms(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  return pending(request);
}

Answer host_room(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  return pending(request);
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
  json::Writer w(json::Style::Compact);
  w.begin_object();
  w.key("address");
  if (room) {
    w.string(room->address);
  } else {
    w.null();
  }
  w.key("hosting");
  w.boolean(room.has_value());
  w.key("port");
  if (room) {
    w.number(std::uint64_t{room->port});
  } else {
    w.null();
  }
  w.end_object();
  return w.take();
}

}  // namespace lib::commands
