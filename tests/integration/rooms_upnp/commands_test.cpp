#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "contract/app_handle.hpp"
#include "contract/responder.hpp"
#include "contract/run_event.hpp"
#include "env_table.hpp"
#include "lib/lib.hpp"
#include "lib/state_registry.hpp"
#include "no_window.hpp"
#include "processes.hpp"
#include "standin.hpp"
#include "upnp_fixture.hpp"
#include "within.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The room commands through the dispatcher, with the launcher's start-up and its default timings.
class RoomCommands : public rooms_test::InNamespaces {
 protected:
  void start_launcher() {
    fs::path compat = dir_ / "res" / "engine" / "compat";
    testing_support::write_file(compat / "quorvan-engine", "");
    server_ = testing_support::place_standin(compat / "quorvan-room");
    lib::StartupEnv env;
    env.getenv = testing_support::env_table({{"QUORVAN_DATA_DIR", (dir_ / "data").string()}});
    env.resource_dir = dir_ / "res";
    auto started = lib::setup_app(app_, env);
    ASSERT_TRUE(started) << started.error();
  }

  std::string invoke(std::string_view command) { return testing_support::answer_of(app_, command); }

  // The pid of the room server's first run, once it has written its record; -1 after 5 s.
  long long server_pid() {
    std::vector<json::Value> records;
    testing_support::wait_until(
        [&] { return !(records = testing_support::standin_records(server_)).empty(); }, 5s);
    return records.empty() ? -1 : std::stoll(records.front().find("pid")->text);
  }

  std::size_t deletes() {
    std::size_t n = 0;
    for (const std::string& a : actions())
      n += a.find("DeletePortMapping") != std::string::npos;
    return n;
  }

  std::string launcher_log() {
    return testing_support::read_file(dir_ / "data" / "logs" / "launcher.log");
  }

  testing_support::NoWindow app_;
  fs::path server_;
};

TEST_F(RoomCommands, StatusStopAndStopAgain) {
  make_lab();
  start_igd();
  start_launcher();
  EXPECT_EQ(invoke("room_status"), R"({"address":null,"hosting":false,"port":null})");
  EXPECT_EQ(
      invoke("host_room"),
      R"x({"address":"203.0.113.7","port":24872,"upnp":"UDP port 24872 opened on the router (UPnP)"})x");
  const long long pid = server_pid();
  ASSERT_GT(pid, 0);

  // A server that died by itself is still the hosted room until it is stopped.
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  ASSERT_TRUE(testing_support::wait_until([pid] { return testing_support::pid_ended(pid); }));
  // Its death leaves nothing to wait for when the room does not watch it: time for a watcher that
  // should not be there to have ended the room.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(invoke("room_status"), R"({"address":"203.0.113.7","hosting":true,"port":24872})");

  EXPECT_EQ(invoke("stop_room"), "null");
  EXPECT_FALSE(testing_support::pid_exists(pid));  // reaped
  EXPECT_EQ(invoke("stop_room"), "null");
  EXPECT_EQ(deletes(), 1u);
  EXPECT_EQ(invoke("room_status"), R"({"address":null,"hosting":false,"port":null})");
  EXPECT_EQ(launcher_log().find("room stopped"), std::string::npos);
}

TEST_F(RoomCommands, ExitStopsTheHostedRoomAndItsMapping) {
  make_lab();
  start_igd();
  start_launcher();
  lib::stop_room_on_exit(contract::RunEvent::Exit);  // nothing hosted: nothing logged
  EXPECT_EQ(launcher_log().find("room stopped on exit"), std::string::npos);

  ASSERT_TRUE(invoke("host_room").starts_with(R"({"address")"));
  const long long pid = server_pid();
  lib::stop_room_on_exit(contract::RunEvent::Exit);
  EXPECT_FALSE(testing_support::pid_exists(pid));
  EXPECT_EQ(deletes(), 1u);
  EXPECT_NE(launcher_log().find("] room stopped on exit\n"), std::string::npos);
  EXPECT_FALSE(lib::registered_state()->room.value.has_value());
}

}  // namespace
