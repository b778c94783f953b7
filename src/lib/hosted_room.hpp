#pragma once

#include <cstdint>
#include <string>

// The hosted room as the application core holds it. The online rooms module replaces this file
// with its own record (the room server's child process, its address, its port and the UPnP
// gateway) and its own `stop_room`; until then no command ever hosts a room, so the room slot of
// the application state stays empty.
namespace online {

struct HostedRoom {
  std::string address;
  std::uint16_t port = 0;
};

// Stops a hosted room: ends its server and removes its port mapping; errors are ignored and
// nothing is logged. Blocks the calling thread until the server has ended.
inline void stop_room(HostedRoom /*room*/) {}

}  // namespace online
