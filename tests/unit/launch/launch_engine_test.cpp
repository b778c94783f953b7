#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "corvalis/command.hpp"
#include "engine/mods.hpp"
#include "launch_fixture.hpp"
#include "native/detail/sandbox.hpp"
#include "paths/data_layout.hpp"

namespace {

using launch_test::LaunchTest;
namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

std::map<std::string, std::string> env_of(const json::Value& record) {
  std::map<std::string, std::string> env;
  if (const json::Value* e = record.find("env")) {
    for (const auto& m : e->members)
      env[m.key] = m.value.text;
  }
  return env;
}

TEST_F(LaunchTest, EmulatorEngineGetsItsFilesArgumentsAndEnvironmentAndTheLogMasksThePassword) {
  settings_.controls.players = 12;
  settings_.controls.split60 = true;
  settings_.online.nickname = "Driver_1.5 x";
  settings_.smoothness.frameGen = "lsfg";
  lossless_ = tmp_ / "steam/Lossless.dll";
  write_file(*lossless_, "dll");
  layout_.font_file = tmp_ / "font.ttf";
  write_file(*layout_.font_file, "font");
  const std::string password = "p\"w\\x\nd";
  testing_support::write_script(compat_, "out hello from the engine\n");

  launch_to_end(engine::RoomTarget{"10.0.0.2", 24872, password});

  auto records = testing_support::standin_records(compat_);
  ASSERT_EQ(records.size(), 1u);
  const json::Value& r = records[0];
  EXPECT_EQ(
      testing_support::json_texts(r.find("argv")),
      (std::vector<std::string>{compat_.string(), "-f", "-m",
                                "Driver_1.5 x:" + password + "@10.0.0.2:24872", manifest_.base}));
  EXPECT_EQ(text_of(r, "cwd"), (tmp_ / "engine").string());
  EXPECT_TRUE(r.find("stdinNull")->boolean);
  EXPECT_TRUE(r.find("stdoutPipe")->boolean);
  EXPECT_EQ(env_of(r), (std::map<std::string, std::string>{
                           {"QUORVAN_CONTENT_DIRS", layout_.updates_dir.string()},
                           {"QUORVAN_GAME_VERSION", "4.0.1"},
                           {"QUORVAN_LANGUAGE", "en"},
                           {"QUORVAN_OVERLAY_FONT", layout_.font_file->string()},
                           {"QUORVAN_PLAYERS", "8"},
                           {"QUORVAN_TELEMETRY", "1"},
                           {"QUORVAN_USER_DIR", layout_.compat_dir.string()}}));
  // What the engine reads was in place when it started.
  EXPECT_NE(text_of(r, "sdl2Config").find("[Controls]"), std::string::npos);
  EXPECT_EQ(text_of(r, "splitIps").size(), 34u);
  EXPECT_TRUE(r.find("losslessDll")->boolean);

  const std::string dir = (tmp_ / "engine").string();
  EXPECT_EQ(
      lines_starting("launch "),
      (std::vector<std::string>{
          "launch Compat: cd \"" + dir + "\" && QUORVAN_CONTENT_DIRS=\"" +
          layout_.updates_dir.string() +
          "\" QUORVAN_GAME_VERSION=\"4.0.1\" QUORVAN_LANGUAGE=\"en\" QUORVAN_OVERLAY_FONT=\"" +
          layout_.font_file->string() +
          "\" QUORVAN_PLAYERS=\"8\" QUORVAN_TELEMETRY=\"1\" QUORVAN_USER_DIR=\"" +
          layout_.compat_dir.string() + "\" \"" + compat_.string() +
          "\" \"-f\" \"-m\" \"Driver_1.5 x:***@10.0.0.2:24872\" \"" + manifest_.base + "\""}));
  const std::string log = read_file(layout_.logs_dir / "launcher.log");
  for (const char* piece : {"p\"w", "p\\\"w", "x\nd", "x\\nd", "\\\\x"})
    EXPECT_EQ(log.find(piece), std::string::npos) << piece;
  EXPECT_EQ(read_file(layout_.logs_dir / "engine.log"), "hello from the engine\n");
  EXPECT_EQ(app_.payloads("engine://exit"),
            (std::vector<std::string>{R"({"code":0,"message":null})"}));
}

// Links at the files a launch writes (engine.log emptied, the engine's configuration, the
// split-screen patch): each is replaced by the launcher's own file, and what it points at (a file
// outside the data folder, or nothing) stays as it was.
TEST_F(LaunchTest, LinksAtTheFilesALaunchWritesAreReplacedNotFollowed) {
  settings_.controls.split60 = true;
  testing_support::write_script(compat_, "out hello from the engine\n");
  const fs::path outside = tmp_ / "outside";
  fs::create_directories(outside);
  struct Planted {
    fs::path link;
    bool target_exists;  // a link to a file, or a dangling one
  };
  const Planted planted[] = {
      {layout_.logs_dir / "engine.log", false},
      {layout_.compat_dir / "config" / "sdl2-config.ini", true},
      {engine::enabled_mods_root(layout_) / engine::kSplitScreenMod / "exefs" /
           "158C0C7399AABD7BF83795C2EF3484C7.ips",
       true},
  };
  std::vector<fs::path> targets;
  for (const Planted& p : planted) {
    const fs::path target = outside / std::to_string(targets.size());
    fs::create_directories(p.link.parent_path());
    fs::remove(p.link);
    if (p.target_exists) write_file(target, "outside");
    fs::create_symlink(target, p.link);
    targets.push_back(target);
  }

  launch_to_end();
  EXPECT_EQ(app_.payloads("engine://exit"),
            (std::vector<std::string>{R"({"code":0,"message":null})"}));
  for (std::size_t i = 0; i < targets.size(); ++i) {
    SCOPED_TRACE(planted[i].link.filename().string());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(planted[i].link)));
    EXPECT_EQ(fs::exists(targets[i]), planted[i].target_exists);
    if (planted[i].target_exists) {
      EXPECT_EQ(read_file(targets[i]), "outside");
    }
  }
  EXPECT_EQ(read_file(layout_.logs_dir / "engine.log"), "hello from the engine\n");
}

struct EnvCase {
  std::uint32_t players;
  std::uint32_t update_version;
  bool italian;
  bool font;
  bool fullscreen;
  std::optional<std::string> open_room_nickname;
  const char* want_players;
  const char* want_version;
  const char* want_language;
};

TEST_F(LaunchTest, EmulatorEnvironmentAndArgumentsFollowTheSettings) {
  const EnvCase cases[] = {
      {0, 0x170000, false, false, true, std::nullopt, "1", "4.0.1", "en"},
      {3, 0x140000, true, false, false, "Abcd", "3", "3.0.4", "it"},
      {12, 0x150000, false, true, false, std::nullopt, "8", "v1376256", "en"},
  };
  std::size_t runs = 0;
  for (const auto& c : cases) {
    settings_.controls.players = c.players;
    settings_.display.fullscreen = c.fullscreen;
    manifest_.update_version = c.update_version;
    ASSERT_TRUE(paths::save_manifest(manifest_, layout_.content_dir));
    i18n::ITALIAN.store(c.italian);
    layout_.font_file.reset();
    if (c.font) layout_.font_file = tmp_ / "font.ttf";
    std::optional<engine::RoomTarget> room;
    if (c.open_room_nickname) {
      settings_.online.nickname = *c.open_room_nickname;
      room = engine::RoomTarget{"host", 1, ""};
    } else {
      settings_.online.nickname = "";  // not checked without a room
    }
    auto sender = launch(room);
    ASSERT_TRUE(sender) << sender.error();
    ASSERT_TRUE(app_.wait_for("engine://exit", ++runs));

    const json::Value r = testing_support::standin_records(compat_).back();
    const auto env = env_of(r);
    EXPECT_EQ(env.at("QUORVAN_PLAYERS"), c.want_players) << c.players;
    EXPECT_EQ(env.at("QUORVAN_GAME_VERSION"), c.want_version);
    EXPECT_EQ(env.at("QUORVAN_LANGUAGE"), c.want_language);
    EXPECT_EQ(env.contains("QUORVAN_OVERLAY_FONT"), c.font);
    std::vector<std::string> args = {compat_.string()};
    if (c.fullscreen) args.push_back("-f");
    if (room) args.insert(args.end(), {"-m", *c.open_room_nickname + "@host:1"});
    args.push_back(manifest_.base);
    EXPECT_EQ(testing_support::json_texts(r.find("argv")), args);
    // No split-screen mod without the setting.
    EXPECT_EQ(text_of(r, "splitIps"), "<null>");
  }
  // The open room's join text is logged as it is: there is nothing to mask.
  EXPECT_NE(lines_starting("launch Compat: ")[1].find("\"-m\" \"Abcd@host:1\""), std::string::npos);
}

TEST_F(LaunchTest, MissingLosslessDllIsAWarningInTheLogsButNotInEngineLog) {
  settings_.smoothness.frameGen = "lsfg";
  launch_to_end();
  const std::string warning =
      "Frame generation requested but Lossless.dll was not found: starting without it";
  EXPECT_EQ(lines_starting("Frame generation"), std::vector<std::string>{warning});
  EXPECT_EQ(app_.payloads("engine://log"), std::vector<std::string>{"\"" + warning + "\""});
  EXPECT_EQ(read_file(layout_.logs_dir / "engine.log"), "");
}

struct FailureCase {
  const char* what;
  std::function<void(LaunchTest&)> arrange;
  settings::Engine engine;
  bool room;
  std::string text;
  bool config_written;
};

class LaunchFailure : public LaunchTest {
 public:
  paths::DataLayout& layout() { return layout_; }
  settings::Settings& settings() { return settings_; }
};

TEST_F(LaunchFailure, RefusalsStartNothingAndReportTheirText) {
  using settings::Engine;
  const std::vector<FailureCase> cases = {
      {"no manifest", [](LaunchTest&) {}, Engine::Compat, false,
       "The game is not prepared yet: run the preparation again", false},
      {"room with native", [](LaunchTest&) {}, Engine::Native, true,
       "Online rooms are only available with the Emulator engine", false},
      {"room with online", [](LaunchTest&) {}, Engine::Online, true,
       "Online rooms are only available with the Emulator engine", false},
      {"no emulator engine",
       [](LaunchTest& t) { static_cast<LaunchFailure&>(t).layout().compat_engine_dir.reset(); },
       Engine::Compat, false, "Emulator engine not found", false},
      {"bad driver name",
       [](LaunchTest& t) { static_cast<LaunchFailure&>(t).settings().online.nickname = "abc"; },
       Engine::Compat, true, "Invalid driver name (4-20 characters: letters, digits, space, . _ -)",
       true},
      {"no online engine", [](LaunchTest&) {}, Engine::Online, false,
       "Ryujinx Corvalis is not on this PC yet: set it up from the Online page", false},
      {"no native engine", [](LaunchTest&) {}, Engine::Native, false,
       "The Native engine is not on this PC: run the preparation again", false},
  };
  write_file(layout_.logs_dir / "engine.log", "previous run\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path manifest = layout_.content_dir / "manifest.json";
    if (std::string_view(c.what) == "no manifest") {
      fs::remove(manifest);
    } else {
      ASSERT_TRUE(paths::save_manifest(manifest_, layout_.content_dir));
    }
    fs::remove_all(layout_.compat_dir / "config");
    const auto saved_layout = layout_;
    const auto saved_settings = settings_;
    c.arrange(*this);
    settings_.engine = c.engine;
    std::optional<engine::RoomTarget> room;
    if (c.room) room = engine::RoomTarget{"h", 2, "pw"};

    auto result = launch(room);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.text);
    EXPECT_EQ(fs::exists(layout_.compat_dir / "config/sdl2-config.ini"), c.config_written);
    EXPECT_FALSE(fs::exists(layout_.native_dir / "config"));
    EXPECT_FALSE(fs::exists(layout_.data_dir / "online"));
    layout_ = saved_layout;
    settings_ = saved_settings;
  }
  EXPECT_TRUE(lines_starting("launch ").empty());
  EXPECT_TRUE(app_.events().empty());
  EXPECT_TRUE(testing_support::standin_records(compat_).empty());
  EXPECT_EQ(read_file(layout_.logs_dir / "engine.log"), "previous run\n");
}

TEST_F(LaunchTest, EngineThatCannotStartLeavesThePreviousEngineLog) {
  testing_support::place_standin(compat_, testing_support::Placement::Copy);
  ::chmod(compat_.c_str(), 0644);
  write_file(layout_.logs_dir / "engine.log", "previous run\n");
  auto result = launch();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The engine did not start: Permission denied (os error 13)");
  EXPECT_EQ(read_file(layout_.logs_dir / "engine.log"), "previous run\n");
  EXPECT_EQ(lines_starting("launch Compat: ").size(), 1u);
  EXPECT_TRUE(app_.events().empty());
}

TEST_F(LaunchTest, NativeRuntimeStartsWithItsOverlayAndIsFollowedToItsLogTail) {
  const fs::path root = tmp_ / "runtime";
  layout_.native_roots = {root};
  const fs::path runtime = testing_support::place_standin(root / "engine/mk8d-engine");
  const fs::path home = layout_.native_dir;
  write_file(native::module_dir(home) / "librecompiled_image.so", "image");
  for (const char* name : {"b.nsp", "a.nsp", "c.txt", "D.NSP"})
    write_file(native::content_dir(home) / "dlc" / name, "dlc");
  write_file(native::log_file(home), "old run\n");
  testing_support::write_script(runtime,
                                "log 12:00 PERF game_fps=59.9 frametime_ms=16.7 speed=1\n"
                                "sleep 1000\n"
                                "lognlines 310\n");
  settings_.engine = settings::Engine::Native;

  launch_to_end();

  const json::Value r = testing_support::standin_records(runtime).at(0);
  EXPECT_FALSE(r.find("logExisted")->boolean);
  EXPECT_NE(text_of(r, "overlayIni").find("upscaler="), std::string::npos);
  const fs::path dlc = native::content_dir(home) / "dlc";
  EXPECT_EQ(testing_support::json_texts(r.find("dlc")),
            (std::vector<std::string>{(dlc / "a.nsp").string(), (dlc / "b.nsp").string()}));
  EXPECT_EQ(env_of(r).count("QUORVAN_USER_DIR"), 0u);
  const auto events = app_.payloads("engine://event");
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], R"({"engine":"quorvan-native","t":"hello"})");
  EXPECT_EQ(events[1], R"({"program_id":"0100152000022000","t":"running"})");
  EXPECT_NE(events[2].find(R"("fps":59.9)"), std::string::npos) << events[2];
  const std::string engine_log = read_file(layout_.logs_dir / "engine.log");
  // The runtime printed nothing itself: engine.log is its log's last 300 lines.
  std::string tail;
  for (int n = 11; n <= 310; ++n)
    tail += "line " + std::to_string(n) + "\n";
  EXPECT_EQ(engine_log, tail);
  EXPECT_EQ(lines_starting("launch Native: cd \"" + (root / "engine").string() + "\" && ").size(),
            1u);
}

// A FIFO where engine.log belongs, or a runtime that leaves a FIFO or a link to a device as its
// log: the engine's lines still arrive, and the run ends with its exit event at once.
TEST_F(LaunchTest, RunEndsWhateverSitsAtTheLogs) {
  const fs::path root = tmp_ / "runtime";
  const fs::path runtime = testing_support::place_standin(root / "engine/mk8d-engine");
  write_file(native::module_dir(layout_.native_dir) / "librecompiled_image.so", "image");
  const fs::path engine_log = layout_.logs_dir / "engine.log";
  const fs::path runtime_log = native::log_file(layout_.native_dir);
  struct Case {
    const char* what;
    settings::Engine engine;
    std::string script;
    bool engine_log_fifo;
  };
  // More output than a pipe holds: an engine whose output is not drained blocks.
  std::string lines;
  for (int i = 0; i < 100; ++i)
    lines += "out line " + std::to_string(i) + " " + std::string(1000, 'x') + "\n";
  const Case cases[] = {
      {"engine.log a FIFO", settings::Engine::Compat, lines, true},
      {"runtime log a FIFO", settings::Engine::Native, "logfifo\n" + lines, false},
      {"runtime log a link to /dev/zero", settings::Engine::Native, "loglink /dev/zero\n" + lines,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app_.clear();
    layout_.native_roots = {root};
    settings_.engine = c.engine;
    testing_support::write_script(c.engine == settings::Engine::Native ? runtime : compat_,
                                  c.script + "sleep 200\n");
    fs::remove(engine_log);
    if (c.engine_log_fifo) {
      ASSERT_EQ(::mkfifo(engine_log.c_str(), 0600), 0);
    }

    auto sender = launch();
    ASSERT_TRUE(sender) << sender.error();
    const bool ended = app_.wait_for("engine://exit", 1, std::chrono::seconds(60)).has_value();
    if (!ended) {
      // Free whatever waits at a FIFO, so that the run can end and the test report: a reader
      // that drains engine.log, a writer that shows up at the runtime log and goes.
      std::thread([engine_log] {
        const int fd = ::open(engine_log.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
        }
      }).detach();
      ::close(::open(runtime_log.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
      ADD_FAILURE() << "no engine://exit";
      (void)app_.wait_for("engine://exit", 1, std::chrono::seconds(60));
      engine::wait_for_pumps();
      continue;
    }
    engine::wait_for_pumps();
    EXPECT_EQ(app_.payloads("engine://log").size(), 100u);
    EXPECT_EQ(app_.payloads("engine://exit"),
              std::vector<std::string>{R"({"code":0,"message":null})"});
  }
}

TEST_F(LaunchTest, OnlineEngineAnnouncesItselfEvenWhenItEndsAtOnce) {
  const fs::path ryujinx =
      testing_support::place_standin(paths::online_engine_dir(layout_) / "Ryujinx");
  testing_support::write_script(ryujinx, "exit 3\n");
  settings_.engine = settings::Engine::Online;
  settings_.system.region = "usa";

  launch_to_end();

  const json::Value r = testing_support::standin_records(ryujinx).at(0);
  const std::string d = (layout_.data_dir / "online").string();
  EXPECT_EQ(testing_support::json_texts(r.find("argv")),
            (std::vector<std::string>{ryujinx.string(), "-r", d, "--fullscreen", "--docked-mode",
                                      "--system-language", "AmericanEnglish", "--system-region",
                                      "USA", manifest_.base}));
  EXPECT_TRUE(r.find("argsOk")->boolean);
  EXPECT_NE(text_of(r, "updatesJson").find(manifest_.update), std::string::npos);
  EXPECT_EQ(text_of(r, "prodKeys"), "prod");
  EXPECT_EQ(app_.payloads("engine://event"),
            (std::vector<std::string>{R"({"engine":"ryujinx-corvalis","t":"hello"})",
                                      R"({"program_id":"0100152000022000","t":"running"})"}));
  EXPECT_EQ(
      app_.payloads("engine://exit"),
      (std::vector<std::string>{
          R"({"code":3,"message":"The engine closed right away (code 3). See System > Latest engine messages."})"}));
  EXPECT_EQ(lines_starting("launch Online: ").size(), 1u);
}

}  // namespace
