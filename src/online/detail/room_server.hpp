#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "paths/data_layout.hpp"
#include "paths/manifest.hpp"
#include "settings/settings.hpp"

namespace online {

// The game version a hosted room announces: "4.0.1" without a manifest or for update version
// 0x170000, else "v" and the update version in decimal (0x140000 is "v1310720"). Any thread.
std::string announced_version(const std::optional<paths::Manifest>& manifest);

// The room server's arguments after its program: the option pairs --room-name,
// --room-description (translated), --port, --max-members (2 to 16), --preferred-game,
// --preferred-game-id, --log-file, and --password only when one is set. Any thread.
std::vector<std::string> room_server_args(const settings::Online& online,
                                          const paths::DataLayout& layout,
                                          std::string_view version);

}  // namespace online
