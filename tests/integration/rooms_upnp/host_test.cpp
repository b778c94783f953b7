#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/tr.hpp"
#include "logs/logs.hpp"
#include "online/room.hpp"
#include "paths/data_layout.hpp"
#include "paths/manifest.hpp"
#include "processes.hpp"
#include "standin.hpp"
#include "upnp_fixture.hpp"
#include "within.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kOff =
    "UPnP is off: friends outside your home network need the port opened by hand";
const std::string kOpened = "UDP port 24872 opened on the router (UPnP)";

// The processes whose parent is this test, zombies included.
std::vector<long long> own_children() {
  std::vector<long long> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = testing_support::read_file(entry.path() / "stat");
    // pid (comm) state ppid ...: comm may hold spaces, so read after its closing bracket.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long long ppid = 0;
    if (rest >> state >> ppid && ppid == ::getpid()) children.push_back(std::stoll(name));
  }
  return children;
}

// host_room against a data folder and an engine folder holding the room server stand-in.
class Host : public rooms_test::InNamespaces {
 protected:
  void SetUp() override {
    i18n::ITALIAN.store(false);
    layout_ = paths::layout_for_data_dir(dir_ / "data");
    fs::create_directories(layout_.logs_dir);
    fs::create_directories(layout_.content_dir);
    logs::init_log(layout_.logs_dir / "launcher.log");
    testing_support::write_file(dir_ / "engine" / "quorvan-engine", "");
    layout_.compat_engine_dir = dir_ / "engine";
    server_ = testing_support::place_standin(dir_ / "engine" / "quorvan-room");
    options_.upnp = {.answer_wait = 1500ms, .search_limit = 3s, .action_limit = 1s};
  }
  void TearDown() override {
    slot_.reset();
    i18n::ITALIAN.store(false);
  }

  std::expected<online::HostedRoomInfo, std::string> host() {
    auto copy = [this] { return settings_; };
    return online::host_room(slot_, copy, layout_, options_);
  }

  // The stand-in's records once `count` runs have written theirs (they start asynchronously).
  std::vector<json::Value> records(std::size_t count = 1) {
    std::vector<json::Value> all;
    testing_support::wait_until(
        [&] { return (all = testing_support::standin_records(server_)).size() >= count; }, 5s);
    return all;
  }

  long long last_pid(std::size_t count = 1) {
    auto all = records(count);
    return all.empty() ? -1 : std::stoll(all.back().find("pid")->text);
  }

  std::string launcher_log() {
    return testing_support::read_file(layout_.logs_dir / "launcher.log");
  }

  paths::DataLayout layout_;
  settings::Settings settings_;
  online::HostOptions options_;
  fs::path server_;
  std::optional<online::HostedRoom> slot_;
};

TEST_F(Host, UpnpOffStartsTheServerWithNullStreamsAndTheLanAddress) {
  make_lab();
  start_igd();
  settings_.online.upnp = false;
  settings_.online.password = "secret";
  ASSERT_TRUE(paths::save_manifest({"b", "u", {}, 0x140000}, layout_.content_dir));

  auto info = host();
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(online::hosted_room_json(*info),
            R"({"address":"10.231.0.2","port":24872,"upnp":")" + kOff + R"("})");
  ASSERT_TRUE(slot_.has_value());
  EXPECT_EQ(slot_->address, "10.231.0.2");
  EXPECT_FALSE(slot_->gateway.has_value());

  auto recs = records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(testing_support::json_texts(recs[0].find("argv")),
            (std::vector<std::string>{
                server_.string(), "--room-name", "Quorvan room", "--room-description",
                "Quorvan room", "--port", "24872", "--max-members", "8", "--preferred-game",
                "Mario Kart 8 Deluxe v1310720", "--preferred-game-id", "0100152000022000",
                "--log-file", (layout_.logs_dir / "room.log").string(), "--password", "secret"}));
  EXPECT_EQ(testing_support::json_texts(recs[0].find("stdio")),
            (std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null"}));
  // Only the three standard streams: no descriptor of the launcher (log, sockets) leaks in.
  EXPECT_EQ(json::dump(*recs[0].find("fds"), json::Style::Compact), "[0,1,2]");
  EXPECT_NE(testing_support::read_file(layout_.logs_dir / "room.log").find("started"),
            std::string::npos)
      << testing_support::read_file(layout_.logs_dir / "room.log");
  EXPECT_TRUE(actions().empty());  // nothing was sent to the router

  std::string log = launcher_log();
  EXPECT_NE(log.find("] room hosted on 10.231.0.2:24872 (" + kOff + ")\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(Host, RouterOutcomes) {
  make_lab();
  struct Case {
    std::string igd;
    std::string address;
    std::string message;
    bool mapped;
  };
  const Case cases[] = {
      {"{}", "203.0.113.7", kOpened, true},
      {R"({"external":"fault"})", "10.231.0.2", kOpened, true},
      {R"({"external":"2001:db8::7"})", "10.231.0.2", kOpened, true},
      {R"({"add":"fault718","status":"Disconnected"})", "10.231.0.2",
       "The router refused to open the port: ConflictInMappingEntry (718)", false},
      {R"({"ssdp":"silent"})", "10.231.0.2",
       "No UPnP router found: open the port by hand or use a VPN", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.igd);
    fs::remove(dir_ / "ready");
    fs::remove(dir_ / "actions.jsonl");
    start_igd(c.igd);
    auto info = host();
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->address, c.address);
    EXPECT_EQ(info->upnp, c.message);
    EXPECT_EQ(slot_->gateway.has_value(), c.mapped);

    const long long pid = last_pid(&c - cases + 1);
    std::optional<online::HostedRoom> room = std::exchange(slot_, std::nullopt);
    online::stop_room(std::move(*room));
    EXPECT_FALSE(testing_support::pid_exists(pid));
    auto sent = actions_from_add();
    bool deleted = !sent.empty() && sent.back().find("DeletePortMapping") != std::string::npos;
    EXPECT_EQ(deleted, c.mapped);
  }
}

TEST_F(Host, ItalianMessagesAndAnUntranslatedMappingDescription) {
  make_lab();
  start_igd();
  i18n::ITALIAN.store(true);
  auto info = host();
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->upnp, "Porta 24872 UDP aperta sul router (UPnP)");
  EXPECT_EQ(testing_support::json_texts(records().at(0).find("argv")).at(4), "Stanza Quorvan");
  EXPECT_NE(actions_from_add().at(0).find(R"("NewPortMappingDescription": "Quorvan room")"),
            std::string::npos);

  settings_.online.upnp = false;
  info = host();
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->upnp, "UPnP disattivato: gli amici fuori casa devono aprire la porta a mano");
  // The log line carries the message in the active language; its own words stay English.
  EXPECT_NE(launcher_log().find("room hosted on 10.231.0.2:24872 (UPnP disattivato: "),
            std::string::npos);
}

TEST_F(Host, RealDaemonRefusesTheMapping) {
  make_lab();
  start_miniupnpd();
  options_.upnp = {.answer_wait = 3s, .search_limit = 6s, .action_limit = 3s};
  auto info = host();
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->address, "10.231.0.2");
  EXPECT_EQ(info->upnp, "The router refused to open the port: Action Failed (501)");
  EXPECT_FALSE(slot_->gateway.has_value());
}

// The router makes the mapping only after the launcher stopped waiting for its answer: the end of
// the room still removes it, so the port does not stay open.
TEST_F(Host, AMappingTheRouterMakesLateIsDeletedWhenTheRoomEnds) {
  make_lab();
  start_igd(R"({"add":"late","add_delay":1.5})");
  auto info = host();
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->address, "10.231.0.2");
  EXPECT_EQ(info->upnp,
            "The router refused to open the port: the router did not answer within 1000 ms");
  ASSERT_EQ(mapped_ports(1), std::set<int>{24872});  // the late mapping is made
  std::optional<online::HostedRoom> room = std::exchange(slot_, std::nullopt);
  online::stop_room(std::move(*room));
  EXPECT_EQ(mapped_ports(2), std::set<int>{});
  auto sent = actions_from_add();
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(
      sent.back().find(
          R"("action": "DeletePortMapping", "NewRemoteHost": "", "NewExternalPort": "24872", "NewProtocol": "UDP")"),
      std::string::npos)
      << sent.back();
}

TEST_F(Host, PortZeroIsRefusedWithoutAskingTheRouter) {
  make_lab();
  start_igd();
  settings_.online.hostPort = 0;
  auto info = host();
  ASSERT_TRUE(info) << info.error();
  EXPECT_TRUE(info->upnp.starts_with("The router refused to open the port: ")) << info->upnp;
  EXPECT_TRUE(actions_from_add().empty());
  EXPECT_EQ(testing_support::json_texts(records().at(0).find("argv")).at(6), "0");
}

TEST_F(Host, NoLanAddressKillsTheNewServer) {
  make_lab(Shape::OnlyLoopback);
  auto info = host();
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(),
            "The Local IP Address wasn't available in the network interfaces list/table");
  EXPECT_FALSE(slot_.has_value());
  EXPECT_TRUE(own_children().empty());  // the new server killed and reaped: not even a zombie
  EXPECT_EQ(launcher_log().find("room hosted"), std::string::npos);
}

TEST_F(Host, ASecondHostStopsTheFirstRoomBeforeStarting) {
  make_lab();
  start_igd();
  ASSERT_TRUE(host());
  const long long first = last_pid();
  settings_.online.hostPort = 24999;
  auto second = host();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->port, 24999);
  EXPECT_FALSE(testing_support::pid_exists(first));
  EXPECT_TRUE(testing_support::pid_exists(last_pid(2)));
  std::vector<std::string> sent;
  for (const std::string& a : actions_from_add())
    sent.push_back(a.substr(0, a.find(',')));
  EXPECT_EQ(sent, (std::vector<std::string>{
                      R"({"action": "AddPortMapping")", R"({"action": "GetExternalIPAddress"})",
                      R"({"action": "DeletePortMapping")", R"({"action": "AddPortMapping")",
                      R"({"action": "GetExternalIPAddress"})"}));
  EXPECT_NE(actions_from_add()[2].find(R"("NewExternalPort": "24872")"), std::string::npos);
}

}  // namespace
