#include "native/launch.hpp"

#include <gtest/gtest.h>

#include "paths/data_layout.hpp"
#include "settings/settings.hpp"
#include "standin.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

class PrepareLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    layout_.native_roots = {tmp_ / "runtime"};
    s_.display.fullscreen = true;
    s_.display.outputHeight = 2160;
  }
  fs::path home() const { return layout_.native_dir; }
  fs::path overlay() const { return home() / "config/lumenforge/lumenforge_overlay.ini"; }
  fs::path module() const { return home() / "data/lumenforge/module"; }
  fs::path content() const { return home() / "data/lumenforge/content"; }
  fs::path log() const { return home() / "data/lumenforge/log/suyu_log.txt"; }
  fs::path engine() const { return tmp_ / "runtime/engine/mk8d-engine"; }

  void install_runtime_and_image() {
    testing_support::place_standin(engine());
    write_file(tmp_ / "image.so", "elf");
    fs::create_directories(module());
    fs::create_symlink(tmp_ / "image.so", module() / "librecompiled_image.so");
  }

  TempDir tmp_;
  paths::DataLayout layout_ = paths::layout_for_data_dir(tmp_ / "data");
  settings::Settings s_ = settings::default_settings();
};

TEST_F(PrepareLaunch, MissingRuntimeOrImageFailsAndLeavesTheOverlayAlone) {
  write_file(overlay(), "quality = 4\n");
  auto no_runtime = native::prepare_launch(layout_, s_);
  ASSERT_FALSE(no_runtime);
  EXPECT_EQ(no_runtime.error(), "The Native engine is not on this PC: run the preparation again");

  testing_support::place_standin(engine());
  fs::create_directories(module() / "librecompiled_image.so");  // a folder is no image
  auto no_image = native::prepare_launch(layout_, s_);
  ASSERT_FALSE(no_image);
  EXPECT_EQ(no_image.error(),
            "The game is not recompiled for the Native engine yet: run the preparation again");
  EXPECT_EQ(read_file(overlay()), "quality = 4\n");
}

TEST_F(PrepareLaunch, WritesTheOverlayAndStartsTheRuntimeInItsSandbox) {
  install_runtime_and_image();
  write_file(overlay(),
             "quality = 4\r\n# tuned by hand\n\nmy_key= mine \nhdr=7\nhdr=8\nupscaler=dlss\n");
  for (const char* name : {"b.nsp", "a.nsp", "notes.txt", "c.NSP"}) {
    write_file(content() / "dlc" / name, "");
  }
  write_file(log(), "PERF game_fps=60 from the last run\n");

  auto launch = native::prepare_launch(layout_, s_);
  ASSERT_TRUE(launch) << launch.error();
  EXPECT_EQ(launch->log_file, log());
  EXPECT_FALSE(fs::exists(log()));
  // The user's pair stays trimmed in its place, a second "hdr" keeps its value, the comment and
  // the blank line go, and the launcher's keys missing from the file follow in their order.
  const std::string written =
      "quality=1\nmy_key=mine\nhdr=0\nhdr=8\nupscaler=fsr1\njitter=0\nsharpness=1\n"
      "framegen=off\npresent=1\nhdr_paper=2\nhdr_peak=3\nspeed_percent=100\nfps=1\n";
  EXPECT_EQ(read_file(overlay()), written);

  // Start what was built: the stand-in records what it was given and what it found.
  write_file(log(), "stale\n");
  launch = native::prepare_launch(layout_, s_);
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->command.stdout_mode, process::Output::Pipe);
  EXPECT_EQ(launch->command.stderr_mode, process::Output::Pipe);
  EXPECT_EQ(launch->command.stdin_mode, process::Stdin::Null);
  auto run = process::run_to_end(launch->command);
  ASSERT_TRUE(run) << run.error().text();
  ASSERT_TRUE(run->status.success()) << run->err;
  const auto records = testing_support::standin_records(engine());
  ASSERT_EQ(records.size(), 1u);
  const json::Value& rec = records[0];
  const std::vector<std::string> argv = {engine().string(),
                                         "--module-dir",
                                         module().string(),
                                         "--content-base",
                                         (content() / "base.nsp").string(),
                                         "--content-update",
                                         (content() / "update-3.0.4.nsp").string(),
                                         "--content-dlc",
                                         (content() / "dlc/a.nsp").string(),
                                         "--content-dlc",
                                         (content() / "dlc/b.nsp").string(),
                                         "-f"};
  EXPECT_EQ(testing_support::json_texts(rec.find("argv")), argv);
  EXPECT_EQ(rec.find("cwd")->text, (tmp_ / "runtime/engine").string());
  EXPECT_FALSE(rec.find("logExisted")->boolean);
  EXPECT_EQ(rec.find("overlayIni")->text, written);
  std::vector<std::pair<std::string, std::string>> env;
  for (const auto& m : rec.find("env")->members)
    env.emplace_back(m.key, m.value.text);
  const std::vector<std::pair<std::string, std::string>> expected_env = {
      {"LUMENFORGE_APP_NAME", "lumenforge"},
      {"LUMENFORGE_NATIVE_GPU", "native"},
      {"LUMENFORGE_NATIVE_HEIGHT", "2160"},
      {"SUYU_CMD_PERF_SAMPLE", "1"},
      {"XDG_CACHE_HOME", (home() / "cache").string()},
      {"XDG_CONFIG_HOME", (home() / "config").string()},
      {"XDG_DATA_HOME", (home() / "data").string()},
  };
  std::sort(env.begin(), env.end());
  EXPECT_EQ(env, expected_env);
}

TEST_F(PrepareLaunch, WindowedWithoutDlcOrOldFiles) {
  install_runtime_and_image();
  s_.display.fullscreen = false;
  auto launch = native::prepare_launch(layout_, s_);
  ASSERT_TRUE(launch) << launch.error();
  EXPECT_EQ(launch->command.args.size(), 6u);
  EXPECT_EQ(launch->command.args.back(), (content() / "update-3.0.4.nsp").string());
  const std::string text = read_file(overlay());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
}

TEST_F(PrepareLaunch, OverlayWriteErrorsAreTheOperatingSystemsText) {
  install_runtime_and_image();
  fs::create_directories(overlay());
  auto is_dir = native::prepare_launch(layout_, s_);
  ASSERT_FALSE(is_dir);
  EXPECT_EQ(is_dir.error(), "lumenforge_overlay.ini: Is a directory (os error 21)");

  fs::remove_all(home() / "config");
  write_file(home() / "config", "");
  auto blocked = native::prepare_launch(layout_, s_);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");
}

}  // namespace
