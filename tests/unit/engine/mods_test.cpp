#include "engine/mods.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

// The size walk stops at its bounds and then counts what it saw; the mod is
// listed all the same.
TEST(ModSizeWalk, StopsAtItsBoundsAndCountsWhatItSaw) {
  TempDir tmp;
  const fs::path root = tmp / "load";
  for (int i = 0; i < 6; ++i)
    write_file(root / "Big/romfs" / ("f" + std::to_string(i)), std::string(100, 'x'));
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* name;
    engine::SizeWalkLimits limits;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"unbounded", {}, 600},
      // The romfs folder is one entry, then four files.
      {"five entries", {5, Clock::time_point::max()}, 400},
      {"deadline passed", {200'000, Clock::now()}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<engine::ModEntry> mods;
    engine::scan_mods_dir(root, true, mods, c.limits);
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_EQ(mods[0].name, "Big");
    EXPECT_EQ(mods[0].kinds, std::vector<std::string>{"romfs"});
    EXPECT_EQ(mods[0].size, c.size);
  }
}

}  // namespace
