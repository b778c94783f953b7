#include "native/detail/overlay.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/text.hpp"
#include "paths/file_ops.hpp"

namespace native {

namespace {

// The position of the entry of `levels` nearest to `value`; a tie goes to the earlier entry.
// The differences are taken in 64 bits so that no input near the 32-bit limit wraps.
template <std::size_t N>
std::size_t nearest(const std::array<std::uint32_t, N>& levels, std::uint32_t value) {
  std::size_t best = 0;
  std::uint64_t best_gap = UINT64_MAX;
  for (std::size_t i = 0; i < N; ++i) {
    const std::int64_t gap = std::int64_t{levels[i]} - std::int64_t{value};
    const std::uint64_t distance = static_cast<std::uint64_t>(gap < 0 ? -gap : gap);
    if (distance < best_gap) {
      best = i;
      best_gap = distance;
    }
  }
  return best;
}

// The runtime's quality level for a render scale in percent.
std::uint32_t quality_of_render_scale(std::uint32_t scale) {
  static constexpr std::array<std::uint32_t, 7> kScales = {33, 50, 58, 67, 100, 150, 200};
  static constexpr std::array<std::uint32_t, 7> kLevels = {5, 4, 3, 2, 1, 6, 7};
  return kLevels[nearest(kScales, scale)];
}

std::string overlay_upscaler(const std::string& upscaler) {
  if (upscaler == "off") return "off";
  if (upscaler == "dlss" || upscaler == "dlaa") return "dlss";
  if (upscaler == "fsr3" || upscaler == "fsr4") return upscaler;
  return "fsr1";
}

std::string overlay_framegen(const settings::Smoothness& smooth) {
  const std::string& mode = smooth.frameGen;
  if (mode == "dlss" || mode == "fsr3" || mode == "fsr4") return mode;
  if (mode == "builtin") {
    if (smooth.multiplier == 3) return "builtin3";
    if (smooth.multiplier == 4) return "builtin4";
    return "builtin";
  }
  return "off";
}

}  // namespace

std::vector<IniPair> parse_ini_pairs(std::string_view text) {
  std::vector<IniPair> pairs;
  for (const std::string& line : paths::split_lines(text)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view view = line;
    pairs.emplace_back(base::text::trim_unicode_space(view.substr(0, eq)),
                       base::text::trim_unicode_space(view.substr(eq + 1)));
  }
  return pairs;
}

void upsert_pair(std::vector<IniPair>& pairs, std::string_view key, std::string_view value) {
  auto it =
      std::find_if(pairs.begin(), pairs.end(), [&](const IniPair& p) { return p.first == key; });
  if (it != pairs.end()) {
    it->second = value;
  } else {
    pairs.emplace_back(key, value);
  }
}

std::vector<IniPair> overlay_values(const settings::Settings& s) {
  const std::string& upscaler = s.image.upscaler;
  const std::string overlay = overlay_upscaler(upscaler);
  std::uint32_t quality = 0;
  if (upscaler == "dlaa") {
    quality = 1;
  } else if (upscaler != "off") {
    quality = quality_of_render_scale(s.image.renderScale);
  }
  const bool temporal = overlay == "dlss" || overlay == "fsr3" || overlay == "fsr4";
  const std::uint64_t sharpness =
      std::min<std::uint64_t>(std::uint64_t{s.image.sharpness} * 3 / 100, 3);
  const std::string& vsync = s.display.vsync;
  static constexpr std::array<std::uint32_t, 5> kPaper = {100, 150, 203, 250, 300};
  static constexpr std::array<std::uint32_t, 5> kPeak = {400, 600, 800, 1000, 1500};

  return {
      {"upscaler", overlay},
      {"quality", std::to_string(quality)},
      {"jitter", temporal && quality != 0 ? "1" : "0"},
      {"sharpness", std::to_string(sharpness)},
      {"framegen", overlay_framegen(s.smoothness)},
      {"present", vsync == "immediate" ? "2"
                  : vsync == "mailbox" ? "0"
                                       : "1"},
      {"hdr", s.image.hdr ? "1" : "0"},
      {"hdr_paper", std::to_string(nearest(kPaper, s.image.hdrPaperWhite))},
      {"hdr_peak", std::to_string(nearest(kPeak, s.image.hdrPeak))},
      {"speed_percent", s.smoothness.speedLimit ? "100" : "0"},
      {"fps", s.smoothness.hud == "off" ? "0" : "1"},
  };
}

}  // namespace native
