#include "eden/sdl2_config.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "eden/detail/ini_lines.hpp"
#include "i18n/tr.hpp"
#include "paths/file_ops.hpp"

namespace eden {

namespace {

// The number of `text` in `table`, or `fallback` when the text is not there (exact match).
std::uint32_t pick(std::string_view text,
                   std::initializer_list<std::pair<std::string_view, std::uint32_t>> table,
                   std::uint32_t fallback) {
  for (const auto& [name, number] : table) {
    if (name == text) return number;
  }
  return fallback;
}

std::string num(std::uint32_t value) {
  return std::to_string(value);
}

std::string flag(bool value) {
  return value ? "true" : "false";
}

std::uint32_t language_index(const std::string& language, bool italian) {
  std::string_view code = language;
  if (code.empty() || code == "auto") code = italian ? "it" : "en";
  return pick(code, {{"ja", 0}, {"fr", 2}, {"de", 3}, {"es", 5}, {"en", 12}}, 4);
}

// The lobby address without every leading "https://" and then every leading "http://".
std::string_view strip_scheme(std::string_view url) {
  while (url.starts_with("https://"))
    url.remove_prefix(8);
  while (url.starts_with("http://"))
    url.remove_prefix(7);
  return url;
}

}  // namespace

std::vector<IniSetting> sdl2_settings(const settings::Settings& s, bool italian) {
  std::vector<IniSetting> out;
  auto add = [&out](std::string_view section, std::string key, std::string value) {
    out.push_back({std::string(section), std::move(key), std::move(value)});
  };

  const auto& image = s.image;
  const auto& adv = s.advanced;
  const auto& smooth = s.smoothness;
  add("Renderer", "backend", num(1));
  add("Renderer", "resolution_setup", num(std::min<std::uint32_t>(image.compatScale, 12)));
  add("Renderer", "scaling_filter",
      num(pick(image.upscaler,
               {{"nearest", 0},
                {"bilinear", 1},
                {"bicubic", 2},
                {"lanczos", 4},
                {"scaleforce", 5},
                {"area", 7},
                {"mmpx", 12},
                {"sgsr", 13},
                {"sgsr_edge", 14}},
               6)));
  add("Renderer", "fsr_sharpening_slider",
      num(image.sharpness > 100 ? 0 : (100 - image.sharpness) * 2));
  add("Renderer", "anti_aliasing", num(pick(image.antiAliasing, {{"fxaa", 1}, {"smaa", 2}}, 0)));
  add("Renderer", "max_anisotropy",
      num(pick(image.anisotropy, {{"2x", 2}, {"4x", 3}, {"8x", 4}, {"16x", 5}}, 0)));
  add("Renderer", "use_vsync",
      num(pick(s.display.vsync, {{"immediate", 0}, {"mailbox", 1}, {"fifo_relaxed", 3}}, 2)));
  add("Renderer", "aspect_ratio",
      num(pick(s.display.aspect, {{"4:3", 1}, {"21:9", 2}, {"16:10", 3}, {"stretch", 4}}, 0)));
  add("Renderer", "fullscreen_mode", num(0));
  add("Renderer", "gpu_accuracy", num(adv.gpuAccuracy == "normal" ? 0 : 1));
  add("Renderer", "use_asynchronous_shaders", flag(adv.asyncShaders));
  add("Renderer", "use_disk_shader_cache", flag(adv.diskShaderCache));
  add("Renderer", "accelerate_astc", num(pick(adv.astcDecode, {{"cpu", 0}, {"async", 2}}, 1)));
  add("Renderer", "vram_usage_mode", num(adv.vramMode == "conservative" ? 0 : 1));
  add("Renderer", "frame_gen", flag(smooth.frameGen == "lsfg"));
  add("Renderer", "frame_gen_multiplier", num(std::clamp<std::uint32_t>(smooth.multiplier, 2, 4)));
  add("Renderer", "frame_gen_flow_scale_auto", flag(smooth.flowScale == 0));
  add("Renderer", "frame_gen_flow_scale",
      num(std::clamp<std::uint32_t>(smooth.flowScale, 25, 100)));
  add("Core", "use_speed_limit", flag(smooth.speedLimit));
  add("Cpu", "cpu_accuracy", num(pick(adv.cpuAccuracy, {{"accurate", 1}, {"unsafe", 2}}, 0)));
  add("Audio", "volume", num(std::min<std::uint32_t>(s.audio.volume, 100)));
  add("Audio", "output_engine", num(pick(s.audio.output, {{"cubeb", 1}, {"sdl", 2}}, 0)));
  add("System", "use_docked_mode", num(1));
  add("System", "language_index", num(language_index(s.system.language, italian)));
  add("System", "region_index", num(pick(s.system.region, {{"jpn", 0}, {"usa", 1}}, 2)));
  const std::uint32_t players = std::clamp<std::uint32_t>(s.controls.players, 1, 8);
  for (std::uint32_t i = 0; i < 8; ++i) {
    const std::string player = "player_" + std::to_string(i);
    add("Controls", player + "_connected", flag(i < players));
    add("Controls", player + "_vibration_enabled", flag(s.controls.rumble));
  }
  add("Controls", "motion_enabled", flag(s.controls.motion));
  if (const auto url = strip_scheme(s.online.lobbyUrl); !url.empty()) {
    add("WebService", "web_api_url", std::string(url));
  }
  return out;
}

std::expected<void, base::IoError> write_sdl2_config(const std::filesystem::path& compat_dir,
                                                     const settings::Settings& s) {
  const std::filesystem::path dir = compat_dir / "config";
  const std::filesystem::path file = dir / "sdl2-config.ini";

  // Any read failure starts from an empty file. The text is edited as bytes: the keys are ASCII,
  // so a file with a stray non-UTF-8 line keeps that line (and the user's mappings) as it was.
  std::vector<std::string> lines = paths::split_lines(paths::read_whole_file(file).value_or(""));
  for (const IniSetting& setting : sdl2_settings(s, i18n::ITALIAN.load())) {
    set_ini_value(lines, setting.section, setting.key, std::string_view(setting.value));
  }

  if (auto made = paths::create_dir_all(dir); !made) return made;
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return paths::write_whole_file(file, text);
}

}  // namespace eden
