#include "native/detail/overlay.hpp"

#include <gtest/gtest.h>

#include <string>

#include "settings/settings.hpp"

namespace {

using native::IniPair;
using Pairs = std::vector<IniPair>;

std::string value_of(const settings::Settings& s, std::string_view key) {
  for (const auto& [k, v] : native::overlay_values(s)) {
    if (k == key) return v;
  }
  return "<absent>";
}

TEST(OverlayValues, DefaultsInWriteOrder) {
  const Pairs expected = {
      {"upscaler", "fsr1"}, {"quality", "1"},         {"jitter", "0"}, {"sharpness", "1"},
      {"framegen", "off"},  {"present", "1"},         {"hdr", "0"},    {"hdr_paper", "2"},
      {"hdr_peak", "3"},    {"speed_percent", "100"}, {"fps", "1"},
  };
  EXPECT_EQ(native::overlay_values(settings::default_settings()), expected);
}

struct MapCase {
  void (*change)(settings::Settings&);
  const char* key;
  const char* value;
};

TEST(OverlayValues, MapTheSettings) {
  using S = settings::Settings;
  const MapCase cases[] = {
      // Render scale to quality level: nearest entry, a tie to the smaller scale.
      {[](S& s) { s.image.renderScale = 125; }, "quality", "1"},
      {[](S& s) { s.image.renderScale = 54; }, "quality", "4"},
      {[](S& s) { s.image.renderScale = 0; }, "quality", "5"},
      {[](S& s) { s.image.renderScale = 1000; }, "quality", "7"},
      {[](S& s) { s.image.renderScale = 4294967295u; }, "quality", "7"},
      {[](S& s) { s.image.renderScale = 175; }, "quality", "6"},
      // Upscaler, quality and jitter together.
      {[](S& s) { s.image.upscaler = "fsr3"; }, "jitter", "1"},
      {[](S& s) { s.image.upscaler = "fsr4"; }, "upscaler", "fsr4"},
      {[](S& s) { s.image.upscaler = "dlaa"; }, "upscaler", "dlss"},
      {[](S& s) {
         s.image.upscaler = "dlaa";
         s.image.renderScale = 33;
       },
       "quality", "1"},
      {[](S& s) { s.image.upscaler = "dlaa"; }, "jitter", "1"},
      {[](S& s) { s.image.upscaler = "off"; }, "upscaler", "off"},
      {[](S& s) { s.image.upscaler = "off"; }, "quality", "0"},
      {[](S& s) { s.image.upscaler = "off"; }, "jitter", "0"},
      {[](S& s) { s.image.upscaler = "DLSS"; }, "upscaler", "fsr1"},
      // Sharpness thirds, with no wrap near the 32-bit limit.
      {[](S& s) { s.image.sharpness = 33; }, "sharpness", "0"},
      {[](S& s) { s.image.sharpness = 34; }, "sharpness", "1"},
      {[](S& s) { s.image.sharpness = 66; }, "sharpness", "1"},
      {[](S& s) { s.image.sharpness = 67; }, "sharpness", "2"},
      {[](S& s) { s.image.sharpness = 99; }, "sharpness", "2"},
      {[](S& s) { s.image.sharpness = 100; }, "sharpness", "3"},
      {[](S& s) { s.image.sharpness = 4294967295u; }, "sharpness", "3"},
      // Frame generation.
      {[](S& s) { s.smoothness.frameGen = "builtin"; }, "framegen", "builtin"},
      {[](S& s) {
         s.smoothness.frameGen = "builtin";
         s.smoothness.multiplier = 3;
       },
       "framegen", "builtin3"},
      {[](S& s) {
         s.smoothness.frameGen = "builtin";
         s.smoothness.multiplier = 4;
       },
       "framegen", "builtin4"},
      {[](S& s) {
         s.smoothness.frameGen = "builtin";
         s.smoothness.multiplier = 5;
       },
       "framegen", "builtin"},
      {[](S& s) { s.smoothness.frameGen = "fsr3"; }, "framegen", "fsr3"},
      {[](S& s) { s.smoothness.frameGen = "lsfg"; }, "framegen", "off"},
      // Presentation, HDR and the rest.
      {[](S& s) { s.display.vsync = "immediate"; }, "present", "2"},
      {[](S& s) { s.display.vsync = "mailbox"; }, "present", "0"},
      {[](S& s) { s.image.hdr = true; }, "hdr", "1"},
      {[](S& s) { s.image.hdrPaperWhite = 125; }, "hdr_paper", "0"},
      {[](S& s) { s.image.hdrPaperWhite = 5000; }, "hdr_paper", "4"},
      {[](S& s) { s.image.hdrPeak = 500; }, "hdr_peak", "0"},
      {[](S& s) { s.image.hdrPeak = 1250; }, "hdr_peak", "3"},
      {[](S& s) { s.smoothness.speedLimit = false; }, "speed_percent", "0"},
      {[](S& s) { s.smoothness.hud = "off"; }, "fps", "0"},
  };
  for (const MapCase& c : cases) {
    settings::Settings s = settings::default_settings();
    c.change(s);
    EXPECT_EQ(value_of(s, c.key), c.value) << c.key << " (case " << (&c - cases) << ")";
  }
}

TEST(OverlayPairs, ParseTrimsDropsLinesWithoutEqualsAndUpsertsTheFirstMatch) {
  Pairs pairs = native::parse_ini_pairs(
      "# comment\r\nquality = 4\r\n\r\nkeep=a=b\n=empty key\nquality=9\n  dangling  ");
  const Pairs parsed = {{"quality", "4"}, {"keep", "a=b"}, {"", "empty key"}, {"quality", "9"}};
  EXPECT_EQ(pairs, parsed);

  native::upsert_pair(pairs, "quality", "1");
  native::upsert_pair(pairs, "fps", "0");
  const Pairs upserted = {
      {"quality", "1"}, {"keep", "a=b"}, {"", "empty key"}, {"quality", "9"}, {"fps", "0"}};
  EXPECT_EQ(pairs, upserted);
}

}  // namespace
