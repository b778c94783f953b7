#include <gtest/gtest.h>

#include "contract/run_event.hpp"
#include "lib/detail/debug_path.hpp"
#include "lib_fixture.hpp"
#include "process/process.hpp"

namespace {

namespace fs = std::filesystem;

// The log's lines without their "[<seconds>] " stamps.
std::vector<std::string> log_texts(const fs::path& log) {
  std::vector<std::string> texts;
  std::istringstream in(lib_test::read_file(log));
  for (std::string line; std::getline(in, line);) {
    auto close = line.find("] ");
    texts.push_back(close == std::string::npos ? line : line.substr(close + 2));
  }
  return texts;
}

class Setup : public lib_test::LibTest {};

TEST_F(Setup, CreatesTheFoldersAndLogsTheLocationsLine) {
  start();
  for (const char* dir : {"logs", "content/base", "content/updates", "compat"}) {
    EXPECT_TRUE(fs::is_directory(data / dir)) << dir;
  }
  auto texts = log_texts(data / "logs" / "launcher.log");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Quorvan launcher avviato");
  EXPECT_EQ(texts[1],
            "data=\"" + data.string() + "\" compat=None native=None dlss-src=None font=None");

  lib::AppState* state = lib::registered_state();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->paths.data_dir, data);
  EXPECT_EQ(state->settings.value.version, 1u);
  EXPECT_EQ(state->settings.value.preset, "bilanciato");
  EXPECT_FALSE(state->preparing.load());
  EXPECT_FALSE(state->launching.load());
  EXPECT_FALSE(state->cancel_requested->load());
  EXPECT_FALSE(state->room.value.has_value());
  EXPECT_FALSE(state->engine_stop.value.has_value());
}

TEST_F(Setup, LogsTheLocationsItFindsInTheResourceFolder) {
  fs::path resources = root / "res";
  fs::create_directories(resources / "engine" / "compat");
  fs::create_directories(resources / "fonts");
  lib_test::write_file(resources / "engine" / "compat" / "quorvan-engine", "");
  lib_test::write_file(resources / "fonts" / "Archivo-Variable.ttf", "");
  lib::StartupEnv e = startup_env();
  e.resource_dir = resources;
  ASSERT_TRUE(lib::setup_app(app, e));
  auto texts = log_texts(data / "logs" / "launcher.log");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "data=\"" + data.string() + "\" compat=Some(\"" +
                          (resources / "engine" / "compat").string() +
                          "\") native=None dlss-src=None font=Some(\"" +
                          (resources / "fonts" / "Archivo-Variable.ttf").string() + "\")");
}

TEST_F(Setup, SetsAnInvalidSettingsFileAsideAfterTheLocationsLine) {
  fs::create_directories(data);
  lib_test::write_file(data / "settings.json", "{nope");
  start();
  EXPECT_TRUE(fs::exists(data / "settings.json.bad"));
  EXPECT_FALSE(fs::exists(data / "settings.json"));
  auto texts = log_texts(data / "logs" / "launcher.log");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_TRUE(texts[1].starts_with("data="));
  EXPECT_TRUE(texts[2].starts_with("settings unreadable (")) << texts[2];
  EXPECT_TRUE(texts[2].ends_with("): moved to \"" + (data / "settings.json.bad").string() +
                                 "\", defaults used"))
      << texts[2];
}

TEST_F(Setup, AFileInTheWayOfTheDataFolderEndsStartUpBeforeAnythingIsLogged) {
  lib_test::write_file(root / "blocker", "");
  env["QUORVAN_DATA_DIR"] = (root / "blocker" / "q").string();
  auto result = lib::setup_app(app, startup_env());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The folder " + (root / "blocker").string() +
                                " cannot be created: something that is not a folder is in its "
                                "place. Move it away or remove it.");
  EXPECT_EQ(lib_test::read_file(root / "blocker"), "");
}

TEST_F(Setup, DecidesTheLanguageFromTheSettingAndTheLocale) {
  env["LANG"] = "it_IT.UTF-8";
  start();
  EXPECT_TRUE(i18n::ITALIAN.load());

  fs::create_directories(data);
  lib_test::write_file(data / "settings.json", R"({"ui":{"language":"en"}})");
  start();
  EXPECT_FALSE(i18n::ITALIAN.load());
}

// A hosted room whose server is a real child process (sleep), with no port mapping.
online::HostedRoom sleeping_room(std::string address, std::uint16_t port) {
  process::SpawnSpec spawn_spec;
  spawn_spec.program = "/bin/sleep";
  spawn_spec.args = {"60"};
  spawn_spec.stdout_mode = process::Output::Null;
  spawn_spec.stderr_mode = process::Output::Null;
  auto child = process::spawn(spawn_spec);
  EXPECT_TRUE(child) << child.error().text();
  return online::HostedRoom{std::move(*child), std::move(address), std::nullopt, port,
                            std::nullopt};
}

bool process_exists(pid_t pid) {
  return fs::exists("/proc/" + std::to_string(pid));
}

TEST_F(Setup, ExitStopsAHostedRoomOnlyWhenTheRoomLockIsFree) {
  start();
  lib::AppState* state = lib::registered_state();
  fs::path log = data / "logs" / "launcher.log";

  lib::stop_room_on_exit(contract::RunEvent::Exit);  // no room: no line
  EXPECT_EQ(log_texts(log).size(), 2u);

  state->room.value = sleeping_room("192.168.1.2", 24872);
  const pid_t server = state->room.value->child.pid();
  auto status = invoke("room_status");
  EXPECT_EQ(status.text, R"({"address":"192.168.1.2","hosting":true,"port":24872})");
  lib::stop_room_on_exit(contract::RunEvent::Ready);  // not the exit event
  {
    std::lock_guard held(state->room.mutex);  // a host or stop in progress
    lib::stop_room_on_exit(contract::RunEvent::Exit);
  }
  EXPECT_TRUE(state->room.value.has_value());
  EXPECT_EQ(log_texts(log).size(), 2u);
  EXPECT_TRUE(process_exists(server));

  lib::stop_room_on_exit(contract::RunEvent::Exit);
  EXPECT_FALSE(state->room.value.has_value());
  EXPECT_FALSE(process_exists(server));  // killed and reaped: not even a zombie is left
  auto texts = log_texts(log);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2], "room stopped on exit");
  EXPECT_EQ(invoke("room_status").text, R"({"address":null,"hosting":false,"port":null})");
}

TEST_F(Setup, StopRoomAnswersNullAndEmptiesTheRoom) {
  start();
  lib::registered_state()->room.value = sleeping_room("10.0.0.1", 5000);
  const pid_t server = lib::registered_state()->room.value->child.pid();
  auto answer = invoke("stop_room");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
  EXPECT_FALSE(lib::registered_state()->room.value.has_value());
  EXPECT_FALSE(process_exists(server));
  EXPECT_EQ(invoke("stop_room").text, "null");
}

// The escapes themselves are base::text::quote_debug's (QuoteStyle::Unprintable).
TEST(DebugRendering, QuotesAndEscapesLikeADebugPrint) {
  EXPECT_EQ(lib::debug_rendering(fs::path("/a\"b/\xff\u200b")), R"("/a\"b/\xFF\u{200b}")");
  EXPECT_EQ(lib::debug_rendering(std::optional<fs::path>()), "None");
  EXPECT_EQ(lib::debug_rendering(std::optional<fs::path>("/a b")), "Some(\"/a b\")");
}

}  // namespace
