#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "online/detail/upnp.hpp"
#include "paths/data_layout.hpp"
#include "process/process.hpp"
#include "settings/settings.hpp"

namespace online {

// The hosted room: its server, the address announced for it, its UDP port and, when the router
// mapped that port, the router to remove the mapping from. Dropping it kills its server.
struct HostedRoom {
  process::Child child;
  std::string address;
  std::optional<Gateway> gateway;
  std::uint16_t port = 0;
  // The router that sent no answer to the port's AddPortMapping: it may still make the mapping,
  // so the end of the room asks it to remove the mapping as well.
  std::optional<Gateway> unanswered_gateway;
};

// What host_room answers: the address and port friends join, and what happened at the router.
struct HostedRoomInfo {
  std::string address;
  std::uint16_t port = 0;
  std::string upnp;
};

// {"address","port","upnp"} in that order, compact.
std::string hosted_room_json(const HostedRoomInfo& info);

struct HostOptions {
  UpnpTimings upnp;
};

// Hosts a room in `slot`, whose lock the caller holds for the whole call: stops the room held
// there first, then takes the settings through `copy_settings`, starts the room server, finds
// the LAN address and, when UPnP is on, maps the port on the router. On success the new room is
// in `slot` and "room hosted on ..." is logged; on failure `slot` stays empty and the error is
// the text for the user. Router trouble is no failure: it only changes the answer's message.
// Blocks for the router conversation (bounded by `options`). Any thread.
[[nodiscard]] std::expected<HostedRoomInfo, std::string> host_room(
    std::optional<HostedRoom>& slot, const std::function<settings::Settings()>& copy_settings,
    const paths::DataLayout& layout, const HostOptions& options = {});

// Ends `room`: kills its server and waits for it (no wait when the kill fails), then removes its
// port mapping when it has one or when the router did not answer the mapping. Every error is
// ignored; nothing is logged. Blocks the calling thread until done (the router's answer is
// bounded by the action limit). Any thread.
void stop_room(HostedRoom room);

}  // namespace online
