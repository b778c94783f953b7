#pragma once

#include "lib/detail/request.hpp"

// The online room commands. Each runs as a task.
namespace lib::commands {

Answer list_rooms(const Request& request);
Answer host_room(const Request& request);
// Takes the hosted room out under the room lock and stops it; answers null, never fails.
Answer stop_room(const Request& request);
// Answers {"address","hosting","port"} (sorted), address and port null when nothing is hosted.
Answer room_status(const Request& request);

}  // namespace lib::commands
