#include "online/detail/room_server.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/tr.hpp"
#include "online/room.hpp"
#include "paths/data_layout.hpp"
#include "paths/manifest.hpp"
#include "standin.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The error of a failed host, or "" when it succeeded.
std::string error_of(const std::expected<online::HostedRoomInfo, std::string>& result) {
  return result ? std::string() : result.error();
}

TEST(RoomServer, AnnouncedVersionComesFromTheManifest) {
  EXPECT_EQ(online::announced_version(std::nullopt), "4.0.1");
  paths::Manifest m;
  m.update_version = 0x170000;
  EXPECT_EQ(online::announced_version(m), "4.0.1");
  m.update_version = 0x140000;
  EXPECT_EQ(online::announced_version(m), "v1310720");
  m.update_version = 0;
  EXPECT_EQ(online::announced_version(m), "v0");
}

TEST(RoomServer, CommandLineFromTheSettings) {
  paths::DataLayout layout = paths::layout_for_data_dir("/data/q");
  settings::Online online;
  online.roomName = "";
  online.hostPort = 0;
  const std::vector<std::string> expected = {"--room-name",
                                             "",
                                             "--room-description",
                                             "Quorvan room",
                                             "--port",
                                             "0",
                                             "--max-members",
                                             "2",
                                             "--preferred-game",
                                             "Mario Kart 8 Deluxe v1310720",
                                             "--preferred-game-id",
                                             "0100152000022000",
                                             "--log-file",
                                             "/data/q/logs/room.log"};
  struct Case {
    std::uint32_t max_players;
    std::string members;
  };
  for (const Case& c : {Case{0, "2"}, Case{1, "2"}, Case{8, "8"}, Case{16, "16"}, Case{17, "16"},
                        Case{4294967295u, "16"}}) {
    online.maxPlayers = c.max_players;
    std::vector<std::string> want = expected;
    want[7] = c.members;
    EXPECT_EQ(online::room_server_args(online, layout, "v1310720"), want) << c.max_players;
  }

  online.maxPlayers = 0;
  online.password = "p \"w\"";
  std::vector<std::string> with_password = expected;
  with_password.insert(with_password.end(), {"--password", "p \"w\""});
  EXPECT_EQ(online::room_server_args(online, layout, "v1310720"), with_password);

  i18n::ITALIAN.store(true);
  EXPECT_EQ(online::room_server_args(online, layout, "4.0.1")[3], "Stanza Quorvan");
  i18n::ITALIAN.store(false);

  // A log path that is not UTF-8 reaches the server with U+FFFD in place of the bad byte.
  paths::DataLayout odd = paths::layout_for_data_dir("/data/\xff");
  EXPECT_EQ(online::room_server_args(online, odd, "4.0.1")[13], "/data/\uFFFD/logs/room.log");
}

// Failures before the server runs: nothing is started and no room is held.
TEST(RoomServer, HostFailsBeforeStartingWhenTheServerCannotRun) {
  testing_support::TempDir dir;
  paths::DataLayout layout = paths::layout_for_data_dir(dir / "data");
  fs::path engine = dir / "engine";
  testing_support::write_file(engine / "quorvan-engine", "");
  layout.compat_engine_dir = engine;
  settings::Settings settings;
  settings.online.upnp = false;
  auto copy = [&settings] { return settings; };
  std::optional<online::HostedRoom> slot;

  EXPECT_EQ(error_of(online::host_room(slot, copy, layout)),
            "Room server (quorvan-room) not found");
  i18n::ITALIAN.store(true);
  EXPECT_EQ(error_of(online::host_room(slot, copy, layout)),
            "Server stanze (quorvan-room) non trovato");
  i18n::ITALIAN.store(false);

  testing_support::write_file(engine / "quorvan-room", "#!/bin/sh\nexec sleep 60\n");
  EXPECT_EQ(error_of(online::host_room(slot, copy, layout)),
            "The room server did not start: Permission denied (os error 13)");

  fs::path server = testing_support::place_standin(engine / "quorvan-room");
  for (const std::string& field : {"name\0x"s, "pass\0"s}) {
    settings.online.roomName = "room";
    settings.online.password = "";
    (field.starts_with("name") ? settings.online.roomName : settings.online.password) = field;
    EXPECT_EQ(error_of(online::host_room(slot, copy, layout)),
              "The room server did not start: Invalid argument (os error 22)");
  }
  EXPECT_TRUE(testing_support::standin_records(server).empty());
  EXPECT_FALSE(slot.has_value());
}

}  // namespace
