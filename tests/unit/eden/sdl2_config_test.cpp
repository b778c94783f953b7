#include "eden/sdl2_config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "i18n/tr.hpp"
#include "settings/settings.hpp"
#include "temp_dir.hpp"

namespace {

using testing_support::read_file;
namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

settings::Settings defaults() {
  settings::Settings s = settings::default_settings();
  s.online.lobbyUrl = "https://lobby.example";
  return s;
}

// The value the table gives `key`, or "<absent>".
std::string value_of(const settings::Settings& s, std::string_view key, bool italian = false) {
  for (const auto& setting : eden::sdl2_settings(s, italian)) {
    if (setting.key == key) return setting.value;
  }
  return "<absent>";
}

// Keeps the process-wide message language as a test found it.
class ItalianGuard {
 public:
  explicit ItalianGuard(bool on) : was_(i18n::ITALIAN.exchange(on)) {}
  ~ItalianGuard() { i18n::ITALIAN.store(was_); }

 private:
  bool was_;
};

constexpr std::string_view kDefaultFile =
    "[Renderer]\n"
    "backend\\default=false\nbackend=1\n"
    "resolution_setup\\default=false\nresolution_setup=5\n"
    "scaling_filter\\default=false\nscaling_filter=6\n"
    "fsr_sharpening_slider\\default=false\nfsr_sharpening_slider=80\n"
    "anti_aliasing\\default=false\nanti_aliasing=2\n"
    "max_anisotropy\\default=false\nmax_anisotropy=5\n"
    "use_vsync\\default=false\nuse_vsync=2\n"
    "aspect_ratio\\default=false\naspect_ratio=0\n"
    "fullscreen_mode\\default=false\nfullscreen_mode=0\n"
    "gpu_accuracy\\default=false\ngpu_accuracy=1\n"
    "use_asynchronous_shaders\\default=false\nuse_asynchronous_shaders=false\n"
    "use_disk_shader_cache\\default=false\nuse_disk_shader_cache=true\n"
    "accelerate_astc\\default=false\naccelerate_astc=1\n"
    "vram_usage_mode\\default=false\nvram_usage_mode=1\n"
    "frame_gen\\default=false\nframe_gen=false\n"
    "frame_gen_multiplier\\default=false\nframe_gen_multiplier=2\n"
    "frame_gen_flow_scale_auto\\default=false\nframe_gen_flow_scale_auto=true\n"
    "frame_gen_flow_scale\\default=false\nframe_gen_flow_scale=25\n"
    "\n[Core]\n"
    "use_speed_limit\\default=false\nuse_speed_limit=true\n"
    "\n[Cpu]\n"
    "cpu_accuracy\\default=false\ncpu_accuracy=0\n"
    "\n[Audio]\n"
    "volume\\default=false\nvolume=80\n"
    "output_engine\\default=false\noutput_engine=0\n"
    "\n[System]\n"
    "use_docked_mode\\default=false\nuse_docked_mode=1\n"
    "language_index\\default=false\nlanguage_index=12\n"
    "region_index\\default=false\nregion_index=2\n"
    "\n[Controls]\n"
    "player_0_connected\\default=false\nplayer_0_connected=true\n"
    "player_0_vibration_enabled\\default=false\nplayer_0_vibration_enabled=true\n"
    "player_1_connected\\default=false\nplayer_1_connected=false\n"
    "player_1_vibration_enabled\\default=false\nplayer_1_vibration_enabled=true\n"
    "player_2_connected\\default=false\nplayer_2_connected=false\n"
    "player_2_vibration_enabled\\default=false\nplayer_2_vibration_enabled=true\n"
    "player_3_connected\\default=false\nplayer_3_connected=false\n"
    "player_3_vibration_enabled\\default=false\nplayer_3_vibration_enabled=true\n"
    "player_4_connected\\default=false\nplayer_4_connected=false\n"
    "player_4_vibration_enabled\\default=false\nplayer_4_vibration_enabled=true\n"
    "player_5_connected\\default=false\nplayer_5_connected=false\n"
    "player_5_vibration_enabled\\default=false\nplayer_5_vibration_enabled=true\n"
    "player_6_connected\\default=false\nplayer_6_connected=false\n"
    "player_6_vibration_enabled\\default=false\nplayer_6_vibration_enabled=true\n"
    "player_7_connected\\default=false\nplayer_7_connected=false\n"
    "player_7_vibration_enabled\\default=false\nplayer_7_vibration_enabled=true\n"
    "motion_enabled\\default=false\nmotion_enabled=true\n"
    "\n[WebService]\n"
    "web_api_url\\default=false\nweb_api_url=lobby.example\n";

TEST(WriteSdl2Config, MissingFileGetsEverySectionInTableOrder) {
  ItalianGuard english(false);
  TempDir dir;
  ASSERT_TRUE(eden::write_sdl2_config(dir.path(), defaults()));
  const auto ini = dir / "config/sdl2-config.ini";
  EXPECT_EQ(read_file(ini), kDefaultFile);
  struct stat info;
  ASSERT_EQ(::stat(ini.c_str(), &info), 0);
  EXPECT_EQ(
      info.st_mode & 0777, 0666 & ~[] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
      }());
}

TEST(WriteSdl2Config, KeepsForeignLinesAndIsIdempotent) {
  ItalianGuard english(false);
  TempDir dir;
  const auto ini = dir / "config/sdl2-config.ini";
  // CRLF ends, a user mapping, a line that is not UTF-8, an old value and a misspelt one.
  write_file(ini,
             "[Renderer]\r\nbackend=0\r\nmy_key=1\r\n\r\n[Controls]\r\n"
             "player_0_button_a=\"engine:sdl,button:1\"\r\nname=caf\xE9\r\n\r\n"
             "[Audio]\r\nvolume = 5\r\n");
  ASSERT_TRUE(eden::write_sdl2_config(dir.path(), defaults()));
  const std::string once = read_file(ini);
  EXPECT_EQ(once.find('\r'), std::string::npos);
  EXPECT_NE(once.find("[Renderer]\nbackend=1\nmy_key=1\nbackend\\default=false\n"
                      "resolution_setup\\default=false\n"),
            std::string::npos)
      << once;
  EXPECT_NE(once.find("player_0_button_a=\"engine:sdl,button:1\"\nname=caf\xE9\n"),
            std::string::npos)
      << once;
  EXPECT_NE(once.find("[Audio]\nvolume = 5\nvolume\\default=false\nvolume=80\n"), std::string::npos)
      << once;
  // Sections already present keep their place; missing ones follow in table order.
  EXPECT_LT(once.find("[Controls]"), once.find("[Audio]"));
  EXPECT_LT(once.find("[Audio]"), once.find("[Core]"));
  EXPECT_TRUE(once.ends_with("web_api_url=lobby.example\n"));

  ASSERT_TRUE(eden::write_sdl2_config(dir.path(), defaults()));
  EXPECT_EQ(read_file(ini), once);
}

TEST(WriteSdl2Config, EmptyLobbyAddressLeavesWebServiceAlone) {
  TempDir dir;
  const auto ini = dir / "config/sdl2-config.ini";
  settings::Settings s = defaults();
  s.online.lobbyUrl = "http://";
  ASSERT_TRUE(eden::write_sdl2_config(dir.path(), s));
  EXPECT_EQ(read_file(ini).find("WebService"), std::string::npos);

  write_file(ini, "[WebService]\nweb_api_url=old.host\n");
  ASSERT_TRUE(eden::write_sdl2_config(dir.path(), s));
  EXPECT_TRUE(read_file(ini).starts_with("[WebService]\nweb_api_url=old.host\n\n[Renderer]\n"));
}

TEST(WriteSdl2Config, ConfigFolderThatCannotBeMadeIsAnError) {
  TempDir dir;
  write_file(dir / "config", "a file where the folder belongs");
  auto result = eden::write_sdl2_config(dir.path(), defaults());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "File exists (os error 17)");
  EXPECT_EQ(read_file(dir / "config"), "a file where the folder belongs");
}

TEST(WriteSdl2Config, AFolderAtTheFileIsAnErrorNamingIt) {
  TempDir dir;
  fs::create_directories(dir / "config" / "sdl2-config.ini" / "inside");
  auto result = eden::write_sdl2_config(dir.path(), defaults());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "sdl2-config.ini: Is a directory (os error 21)");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "config"), fs::directory_iterator()), 1);
}

// The launch and the preparation write the file from two threads of one launcher: every write
// succeeds and the file ends as one of them wrote it whole.
TEST(WriteSdl2Config, TwoThreadsAtOnce) {
  TempDir dir;
  settings::Settings one = defaults();
  settings::Settings two = defaults();
  two.online.lobbyUrl = "https://other.example";
  ASSERT_TRUE(eden::write_sdl2_config(dir.path(), one));
  const std::string one_text = read_file(dir / "config" / "sdl2-config.ini");
  ASSERT_TRUE(eden::write_sdl2_config(dir.path(), two));
  const std::string two_text = read_file(dir / "config" / "sdl2-config.ini");
  ASSERT_NE(one_text, two_text);

  std::atomic<int> failures{0};
  auto writer = [&](const settings::Settings& s) {
    for (int i = 0; i < 200; ++i) {
      if (!eden::write_sdl2_config(dir.path(), s)) ++failures;
    }
  };
  std::thread a(writer, std::cref(one));
  std::thread b(writer, std::cref(two));
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string last = read_file(dir / "config" / "sdl2-config.ini");
  EXPECT_TRUE(last == one_text || last == two_text) << last;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "config"), fs::directory_iterator()), 1);
}

TEST(WriteSdl2Config, AutoLanguageFollowsTheMessageLanguage) {
  TempDir dir;
  const auto ini = dir / "config/sdl2-config.ini";
  {
    ItalianGuard italian(true);
    ASSERT_TRUE(eden::write_sdl2_config(dir.path(), defaults()));
    EXPECT_NE(read_file(ini).find("\nlanguage_index=4\n"), std::string::npos);
  }
  ItalianGuard english(false);
  ASSERT_TRUE(eden::write_sdl2_config(dir.path(), defaults()));
  EXPECT_NE(read_file(ini).find("\nlanguage_index=12\n"), std::string::npos);
}

struct ValueCase {
  const char* key;
  void (*change)(settings::Settings&);
  const char* value;
};

TEST(Sdl2Settings, ValuesFollowTheSettings) {
  using S = settings::Settings;
  const ValueCase cases[] = {
      {"resolution_setup", [](S& s) { s.image.compatScale = 20; }, "12"},
      {"scaling_filter", [](S& s) { s.image.upscaler = "sgsr_edge"; }, "14"},
      {"scaling_filter", [](S& s) { s.image.upscaler = "Lanczos"; }, "6"},
      {"fsr_sharpening_slider", [](S& s) { s.image.sharpness = 0; }, "200"},
      {"fsr_sharpening_slider", [](S& s) { s.image.sharpness = 100; }, "0"},
      {"fsr_sharpening_slider", [](S& s) { s.image.sharpness = 150; }, "0"},
      {"use_vsync", [](S& s) { s.display.vsync = "fifo_relaxed"; }, "3"},
      {"aspect_ratio", [](S& s) { s.display.aspect = "stretch"; }, "4"},
      {"gpu_accuracy", [](S& s) { s.advanced.gpuAccuracy = "normal"; }, "0"},
      {"accelerate_astc", [](S& s) { s.advanced.astcDecode = "async"; }, "2"},
      {"vram_usage_mode", [](S& s) { s.advanced.vramMode = "conservative"; }, "0"},
      {"frame_gen", [](S& s) { s.smoothness.frameGen = "lsfg"; }, "true"},
      {"frame_gen_multiplier", [](S& s) { s.smoothness.multiplier = 0; }, "2"},
      {"frame_gen_multiplier", [](S& s) { s.smoothness.multiplier = 7; }, "4"},
      {"frame_gen_flow_scale_auto", [](S& s) { s.smoothness.flowScale = 10; }, "false"},
      {"frame_gen_flow_scale", [](S& s) { s.smoothness.flowScale = 10; }, "25"},
      {"frame_gen_flow_scale", [](S& s) { s.smoothness.flowScale = 250; }, "100"},
      {"cpu_accuracy", [](S& s) { s.advanced.cpuAccuracy = "unsafe"; }, "2"},
      {"volume", [](S& s) { s.audio.volume = 150; }, "100"},
      {"output_engine", [](S& s) { s.audio.output = "sdl"; }, "2"},
      {"language_index", [](S& s) { s.system.language = "ja"; }, "0"},
      {"language_index", [](S& s) { s.system.language = "es"; }, "5"},
      {"language_index", [](S& s) { s.system.language = "it"; }, "4"},
      {"language_index", [](S& s) { s.system.language = "pt"; }, "4"},
      {"language_index", [](S& s) { s.system.language = ""; }, "12"},
      {"region_index", [](S& s) { s.system.region = "jpn"; }, "0"},
      {"region_index", [](S& s) { s.system.region = "usa"; }, "1"},
      {"player_0_connected", [](S& s) { s.controls.players = 0; }, "true"},
      {"player_1_connected", [](S& s) { s.controls.players = 0; }, "false"},
      {"player_3_connected", [](S& s) { s.controls.players = 4; }, "true"},
      {"player_4_connected", [](S& s) { s.controls.players = 4; }, "false"},
      {"player_7_connected", [](S& s) { s.controls.players = 12; }, "true"},
      {"player_5_vibration_enabled", [](S& s) { s.controls.rumble = false; }, "false"},
      {"motion_enabled", [](S& s) { s.controls.motion = false; }, "false"},
      {"web_api_url", [](S& s) { s.online.lobbyUrl = "https://https://host.example:8443/api"; },
       "host.example:8443/api"},
      {"web_api_url", [](S& s) { s.online.lobbyUrl = "https://http://http://host"; }, "host"},
      {"web_api_url", [](S& s) { s.online.lobbyUrl = "HTTPS://host"; }, "HTTPS://host"},
      {"web_api_url", [](S& s) { s.online.lobbyUrl = "http://https://host"; }, "https://host"},
      {"web_api_url", [](S& s) { s.online.lobbyUrl = "https://"; }, "<absent>"},
  };
  for (const ValueCase& c : cases) {
    settings::Settings s = defaults();
    c.change(s);
    EXPECT_EQ(value_of(s, c.key), c.value) << c.key;
  }
  EXPECT_EQ(value_of(defaults(), "language_index", /*italian=*/true), "4");
  EXPECT_EQ(eden::sdl2_settings(defaults(), false).size(), 43u);
}

}  // namespace
