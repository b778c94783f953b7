#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include "background_process.hpp"
#include "env_table.hpp"
#include "i18n/tr.hpp"
#include "lib/lib.hpp"
#include "lib/state_registry.hpp"
#include "online/lobby.hpp"
#include "temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::write_file;

// A plain HTTP lobby on 127.0.0.1 serving the cases the test writes.
class LobbyFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::ITALIAN.store(false);
    server_ = std::make_unique<testing_support::BackgroundProcess>(
        std::vector<std::string>{QV_PYTHON,
                                 std::string(QV_SOURCE_DIR) + "/tests/unit/online/lobby_server.py",
                                 dir_.path().string()},
        dir_ / "server.log");
    ASSERT_TRUE(testing_support::wait_for_file(dir_ / "port")) << read_file(dir_ / "server.log");
    base_ = "http://127.0.0.1:" + read_file(dir_ / "port");
  }
  void TearDown() override { i18n::ITALIAN.store(false); }

  void serve(const std::string& name, const std::string& spawn_spec) {
    write_file(dir_ / (name + ".json"), spawn_spec);
  }

  online::LobbyClientOptions options(std::chrono::milliseconds timeout = 8s) {
    online::LobbyClientOptions o;
    o.timeout = timeout;
    o.noproxy = "*";
    return o;
  }

  std::string fetch(const std::string& url, const online::LobbyClientOptions& o) {
    auto rooms = online::fetch_lobby_rooms(url, o);
    return rooms ? online::rooms_json(*rooms) : "error: " + rooms.error();
  }

  testing_support::TempDir dir_;
  std::unique_ptr<testing_support::BackgroundProcess> server_;
  std::string base_;
};

TEST_F(LobbyFetch, ReadsTheBodyWhateverTheStatus) {
  serve(
      "rooms",
      R"({"status":200,"body":"{\"rooms\":[{\"id\":\"r\",\"preferredGameName\":\"Mario Kart 8 Deluxe\",\"players\":[1]}]}"})");
  serve("e500", R"({"status":500,"body":"{\"error\":\"x\"}"})");
  serve("array", R"({"body":"[1,2]"})");
  serve("object", R"({"body":"{\"rooms\":{}}"})");
  serve("html", R"({"status":404,"type":"text/html","body":"<html>gone</html>"})");

  EXPECT_EQ(
      fetch(base_ + "/rooms///", options()),
      R"([{"id":"r","name":"","description":"","owner":"","address":"","port":24872,"players":1,"maxPlayers":8,"hasPassword":false,"game":"Mario Kart 8 Deluxe","gameVersion":null}])");
  EXPECT_EQ(fetch(base_ + "/e500", options()), "[]");
  EXPECT_EQ(fetch(base_ + "/array", options()), "[]");
  EXPECT_EQ(fetch(base_ + "/object", options()), "[]");
  std::string html = fetch(base_ + "/html", options());
  EXPECT_TRUE(html.starts_with("error: Invalid answer from the lobby: ")) << html;

  // One GET of /lobby under the base, trailing slashes gone, as "Quorvan".
  std::string requests = read_file(dir_ / "requests.jsonl");
  EXPECT_TRUE(requests.starts_with(R"({"path": "/rooms/lobby", "agent": "Quorvan"})")) << requests;
}

TEST_F(LobbyFetch, TellsAnUnreachableLobbyFromABadAnswer) {
  serve("slowhead", R"({"head_delay":3,"body":"{}"})");
  serve("slowbody", R"({"body_delay":3,"body":"{\"rooms\":[]}"})");
  serve("big", R"({"body":"{\"rooms\":[], \"pad\":\")" + std::string(3000, 'x') + R"(\"}"})");

  std::string head = fetch(base_ + "/slowhead", options(700ms));
  EXPECT_TRUE(head.starts_with("error: The lobby cannot be reached: ")) << head;
  std::string body = fetch(base_ + "/slowbody", options(700ms));
  EXPECT_TRUE(body.starts_with("error: Invalid answer from the lobby: ")) << body;

  online::LobbyClientOptions small = options();
  small.max_body = 1000;
  EXPECT_EQ(fetch(base_ + "/big", small),
            "error: Invalid answer from the lobby: the answer is longer than 1000 bytes");

  // Without a scheme the address gets https://, which the plain server cannot speak.
  std::string tls = fetch("127.0.0.1:" + read_file(dir_ / "port") + "/big", options());
  EXPECT_TRUE(tls.starts_with("error: The lobby cannot be reached: ")) << tls;

  i18n::ITALIAN.store(true);
  std::string it = fetch(base_ + "/slowhead", options(300ms));
  EXPECT_TRUE(it.starts_with("error: Lobby non raggiungibile: ")) << it;
}

// The real bound: a lobby that never answers costs about 8 seconds, no more.
TEST_F(LobbyFetch, DefaultBoundIsEightSeconds) {
  serve("silent", R"({"head_delay":30,"body":"{}"})");
  online::LobbyClientOptions o;
  o.noproxy = "*";
  auto start = std::chrono::steady_clock::now();
  std::string answer = fetch(base_ + "/silent", o);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(answer.starts_with("error: The lobby cannot be reached: ")) << answer;
  EXPECT_GE(took, 7900ms);
  EXPECT_LT(took, 10s);
}

class NoWindow final : public lib::AppHandle {
 public:
  void emit(std::string_view, std::string) override {}
  std::expected<void, std::string> open_with_default_app(std::string_view) override { return {}; }
};

// The command reads the lobby address from the settings afresh on every call.
TEST_F(LobbyFetch, ListRoomsCommandUsesTheCurrentSetting) {
  serve("one",
        R"({"body":"{\"rooms\":[{\"id\":\"r1\",\"preferredGameName\":\"Mario Kart 8\"}]}"})");
  serve("two",
        R"({"body":"{\"rooms\":[{\"id\":\"r2\",\"preferredGameName\":\"Mario Kart 8\"}]}"})");
  NoWindow app;
  lib::StartupEnv env;
  env.getenv = testing_support::env_table({{"QUORVAN_DATA_DIR", (dir_ / "data").string()}});
  ASSERT_TRUE(lib::setup_app(app, env));
  auto list = [&app] {
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    lib::invoke_handler(app, "list_rooms", "{}", lib::Responder([answer](lib::CommandResult r) {
                          answer->set_value(r.ok ? r.text : "error: " + r.text);
                        }));
    return future.wait_for(20s) == std::future_status::ready ? future.get() : "<no answer>";
  };
  lib::AppState* state = lib::registered_state();
  auto set_url = [state](std::string url) {
    std::lock_guard lock(state->settings.mutex);
    state->settings.value.online.lobbyUrl = std::move(url);
  };
  set_url(base_ + "/one/");
  EXPECT_TRUE(list().starts_with(R"([{"id":"r1",)"));
  set_url(base_ + "/two");
  EXPECT_TRUE(list().starts_with(R"([{"id":"r2",)"));
}

}  // namespace
