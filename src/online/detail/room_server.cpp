#include "online/detail/room_server.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "i18n/tr.hpp"

namespace online {

std::string announced_version(const std::optional<paths::Manifest>& manifest) {
  if (!manifest || manifest->update_version == 0x170000) return "4.0.1";
  return "v" + std::to_string(manifest->update_version);
}

std::vector<std::string> room_server_args(const settings::Online& online,
                                          const paths::DataLayout& layout,
                                          std::string_view version) {
  std::vector<std::string> args = {
      "--room-name",
      online.roomName,
      "--room-description",
      std::string(i18n::tr("Quorvan room")),
      "--port",
      std::to_string(online.hostPort),
      "--max-members",
      std::to_string(std::clamp<std::uint32_t>(online.maxPlayers, 2, 16)),
      "--preferred-game",
      "Mario Kart 8 Deluxe " + std::string(version),
      "--preferred-game-id",
      "0100152000022000",
      "--log-file",
      base::lossy_utf8((layout.logs_dir / "room.log").native()),
  };
  if (!online.password.empty()) {
    args.push_back("--password");
    args.push_back(online.password);
  }
  return args;
}

}  // namespace online
