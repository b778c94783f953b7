#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "background_process.hpp"
#include "contract/app_handle.hpp"
#include "contract/responder.hpp"
#include "env_table.hpp"
#include "i18n/tr.hpp"
#include "lib/lib.hpp"
#include "lib/state_registry.hpp"
#include "no_window.hpp"
#include "online/lobby.hpp"
#include "temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::write_file;

// A TCP listener on 127.0.0.1 that accepts nobody: it only shows whether a client knocked.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), len), 0);
    EXPECT_EQ(::listen(fd_, 8), 0);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::string port() const { return std::to_string(port_); }
  // True when a connection waits to be accepted.
  bool knocked() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port of 127.0.0.1 on which nothing listens.
std::string closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), len);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return std::to_string(ntohs(a.sin_port));
}

// The peak resident memory of this process while `work` runs, above what it held before, in
// bytes.
std::size_t peak_growth(const std::function<void()>& work) {
  const auto resident = [](std::string_view field) {
    const std::string status = read_file("/proc/self/status");
    const std::size_t at = status.find(std::string(field) + ":");
    return at == std::string::npos ? std::size_t{0}
                                   : std::stoull(status.substr(at + field.size() + 1)) * 1024;
  };
  write_file("/proc/self/clear_refs", "5");  // the peak starts again from what is resident now
  const std::size_t before = resident("VmRSS");
  work();
  const std::size_t peak = resident("VmHWM");
  return peak > before ? peak - before : 0;
}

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
  serve("slowhead", R"({"head_delay":8,"body":"{}"})");
  serve("slowbody", R"({"body_delay":8,"body":"{\"rooms\":[]}"})");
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

// libcurl follows the redirects itself: whether the final reply's head has come decides which
// failure it is, as for a direct request, and a redirect's own body is never read as the answer.
TEST_F(LobbyFetch, AfterARedirectTheFinalReplyDecides) {
  const auto hop = [this](const std::string& name, const std::string& to) {
    serve(name, R"({"status":302,"body":"not json","location":")" + to + R"("})");
  };
  serve("one",
        R"({"body":"{\"rooms\":[{\"id\":\"r1\",\"preferredGameName\":\"Mario Kart 8\"}]}"})");
  serve("slowhead", R"({"head_delay":8,"body":"{}"})");
  serve("slowbody", R"({"body_delay":8,"body":"{\"rooms\":[]}"})");
  hop("toone", "/one/lobby");
  hop("twice", "/toone/lobby");
  hop("toslowhead", "/slowhead/lobby");
  hop("toslowbody", "/slowbody/lobby");
  hop("toclosed", "http://127.0.0.1:" + closed_port() + "/lobby");
  serve("notfollowed", R"({"status":304,"body":""})");
  struct Case {
    const char* lobby;
    const char* answer;
  };
  const Case cases[] = {
      {"toone", R"([{"id":"r1",)"},
      {"twice", R"([{"id":"r1",)"},
      {"toslowhead", "error: The lobby cannot be reached: "},
      {"toclosed", "error: The lobby cannot be reached: "},
      {"toslowbody", "error: Invalid answer from the lobby: "},
      {"notfollowed", "error: Invalid answer from the lobby: "},
  };
  for (const Case& c : cases) {
    // The bound is far below the slow replies' delays and far above a loaded machine's hops.
    std::string answer = fetch(base_ + "/" + c.lobby, options(3s));
    EXPECT_TRUE(answer.starts_with(c.answer)) << c.lobby << ": " << answer;
  }
}

// Every redirect stays on http and https: one elsewhere is refused before anything is sent there,
// as a lobby that cannot be reached.
TEST_F(LobbyFetch, RedirectsStayOnHttp) {
  Listener ftp;
  serve("toftp", R"({"status":302,"location":"ftp://127.0.0.1:)" + ftp.port() + R"(/lobby"})");
  std::string answer = fetch(base_ + "/toftp", options(700ms));
  EXPECT_TRUE(answer.starts_with("error: The lobby cannot be reached: ")) << answer;
  EXPECT_FALSE(ftp.knocked());
}

// A reply near the body cap costs memory for the rooms kept, not one node per token of the text.
TEST_F(LobbyFetch, MemoryFollowsTheRoomsKeptNotTheReplysLength) {
  constexpr std::size_t kZeros = ((std::size_t{16} << 20) - 200) / 2;
  std::string zeros = "0";
  zeros.reserve(2 * kZeros);
  for (std::size_t i = 1; i < kZeros; ++i)
    zeros += ",0";
  serve("zeros", R"({"body":"[)" + zeros + R"(]"})");
  serve(
      "crowd",
      R"({"body":"{\"rooms\":[{\"id\":\"c\",\"preferredGameName\":\"Mario Kart 8\",\"players\":[)" +
          zeros + R"(]}]}"})");
  zeros = std::string();
  struct Case {
    const char* lobby;
    std::string answer;
  };
  const Case cases[] = {
      {"zeros", "[]"},
      {"crowd",
       R"([{"id":"c","name":"","description":"","owner":"","address":"","port":24872,"players":)" +
           std::to_string(kZeros) +
           R"(,"maxPlayers":8,"hasPassword":false,"game":"Mario Kart 8","gameVersion":null}])"},
  };
  for (const Case& c : cases) {
    std::string answer;
    const std::size_t growth =
        peak_growth([&] { answer = fetch(base_ + "/" + c.lobby, options(60s)); });
    EXPECT_EQ(answer, c.answer) << c.lobby;
    // ThreadSanitizer's shadow of every byte touched counts as the process's own memory; the
    // bound holds for the program, so it is checked where the memory is the program's.
#if !defined(__SANITIZE_THREAD__)
    EXPECT_LT(growth, std::size_t{100} << 20) << c.lobby;
#else
    (void)growth;
#endif
  }
}

// The real bound: a lobby that never answers costs about 8 seconds, far less than its 30 s of
// silence, with room for a busy machine.
TEST_F(LobbyFetch, DefaultBoundIsEightSeconds) {
  serve("silent", R"({"head_delay":30,"body":"{}"})");
  online::LobbyClientOptions o;
  o.noproxy = "*";
  auto start = std::chrono::steady_clock::now();
  std::string answer = fetch(base_ + "/silent", o);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(answer.starts_with("error: The lobby cannot be reached: ")) << answer;
  EXPECT_GE(took, 7900ms);
  EXPECT_LT(took, 20s);
}

// The command reads the lobby address from the settings afresh on every call.
TEST_F(LobbyFetch, ListRoomsCommandUsesTheCurrentSetting) {
  serve("one",
        R"({"body":"{\"rooms\":[{\"id\":\"r1\",\"preferredGameName\":\"Mario Kart 8\"}]}"})");
  serve("two",
        R"({"body":"{\"rooms\":[{\"id\":\"r2\",\"preferredGameName\":\"Mario Kart 8\"}]}"})");
  testing_support::NoWindow app;
  lib::StartupEnv env;
  env.getenv = testing_support::env_table({{"QUORVAN_DATA_DIR", (dir_ / "data").string()}});
  ASSERT_TRUE(lib::setup_app(app, env));
  auto list = [&app] { return testing_support::answer_of(app, "list_rooms"); };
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
