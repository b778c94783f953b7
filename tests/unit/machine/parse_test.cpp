#include <gtest/gtest.h>

#include "machine/detail/displays.hpp"
#include "machine/system_info.hpp"

namespace {

using machine::DisplayInfo;

struct XrandrCase {
  const char* line;
  std::vector<DisplayInfo> expected;
};

TEST(ParseXrandr, CurrentModesWithRoundedRates) {
  const XrandrCase cases[] = {
      {"   2560x1440     143.97*+  59.95  ", {{2560, 1440, 144}}},
      {"   1920x1080i    60.00*+", {{1920, 1080, 60}}},
      {"1280x720ii 59.5*", {{1280, 720, 60}}},
      {"1280x720 58.49* 60.00", {{1280, 720, 58}}},
      {"1280x720 60.00 +50.00*", {{1280, 720, 50}}},
      {"\t800x600\t\t75.0**+", {{800, 600, 75}}},
      {"+800x+600 75*", {{800, 600, 75}}},
      // A line with "*" but no usable mode is skipped.
      {"weird* 60.00*", {}},
      {"x600 60*", {}},
      {"800x600*", {}},
      {"800x 60*", {}},
      {"-800x600 60*", {}},
      {"800x600x 60*", {}},
      {"99999999999x600 60*", {}},
      {"DP-1 connected primary 2560x1440+0+0", {}},
      // A rate that is missing, unparsable or out of range.
      {"800x600 abc*", {{800, 600, 0}}},
      {"800x600 -5*", {{800, 600, 0}}},
      {"800x600 nan*", {{800, 600, 0}}},
      {"800x600 inf*", {{800, 600, 4294967295u}}},
      {"800x600 1e40*", {{800, 600, 4294967295u}}},
      {"800x600 1e-50*", {{800, 600, 0}}},
      {"800x600 5e9*", {{800, 600, 4294967295u}}},
      {"800x600 0.5*", {{800, 600, 1}}},
      {"800x600 +2.5*", {{800, 600, 3}}},
  };
  for (const XrandrCase& c : cases) {
    EXPECT_EQ(machine::parse_xrandr(c.line), c.expected) << c.line;
  }
  const char* screen =
      "Screen 0: minimum 8 x 8, current 4480 x 1440, maximum 32767 x 32767\r\n"
      "DP-1 connected primary 2560x1440+0+0 (normal left inverted right x axis y axis)\r\n"
      "   2560x1440     143.97*+  59.95\r\n"
      "   1920x1080     60.00 +  50.00\r\n"
      "HDMI-1 connected 1920x1080+2560+0\r\n"
      "   1920x1080i    60.00*+\r\n";
  EXPECT_EQ(machine::parse_xrandr(screen),
            (std::vector<DisplayInfo>{{2560, 1440, 144}, {1920, 1080, 60}}));
}

TEST(SystemSnapshot, MemoryRoundsHalfAwayAndProcessorsCarryTheirBrand) {
  const std::uint64_t gib = std::uint64_t{1} << 30;
  EXPECT_EQ(machine::ram_gb(gib * 31 / 2), 16u);      // 15.5 GiB
  EXPECT_EQ(machine::ram_gb(gib * 1549 / 100), 15u);  // 15.49 GiB
  EXPECT_EQ(machine::ram_gb(0), 0u);
  EXPECT_EQ(machine::ram_gb(UINT64_MAX), 17179869184u);  // no wrap at the top

  const char* cpuinfo =
      "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 7 7800X3D  \n\n"
      "processor\t: 1\nmodel name\t: AMD Ryzen 7 7800X3D\n\n"
      "processor\t: 2\n";
  EXPECT_EQ(machine::parse_cpuinfo(cpuinfo),
            (std::vector<std::string>{"AMD Ryzen 7 7800X3D", "AMD Ryzen 7 7800X3D", ""}));
}

}  // namespace
