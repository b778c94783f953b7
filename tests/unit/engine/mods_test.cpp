#include "engine/mods.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing_support::TempDir;
using testing_support::write_file;

// The size walk stops at its bounds and then counts what it saw; the mod is
// listed all the same.
TEST(ModSizeWalk, StopsAtItsBoundsAndCountsWhatItSaw) {
  TempDir tmp;
  const fs::path root = tmp / "load";
  write_file(root / "Big/top.bin", std::string(7, 'x'));
  for (int i = 0; i < 6; ++i)
    write_file(root / "Big/romfs" / ("f" + std::to_string(i)), std::string(100, 'x'));
  struct Case {
    const char* name;
    engine::SizeWalkLimits limits;
    std::uint64_t size;
  };
  const auto forever = std::chrono::steady_clock::duration::max();
  const Case cases[] = {
      {"unbounded", {}, 607},
      // top.bin and the romfs folder are two entries, then three files.
      {"five entries", {5, forever, forever}, 307},
      // No time left: the mod folder itself is still listed.
      {"no time per mod", {200'000, milliseconds(0), forever}, 7},
      {"no time for the list", {200'000, forever, milliseconds(0)}, 7},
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

// A mod that is a link to a huge tree (here "/", walked without an entry bound, which takes far
// longer than the list's time) is cut at its own share of the time; the mod walked after it still
// gets its whole size, and the list ends within the list's time.
TEST(ModSizeWalk, AHugeModLeavesTheModsAfterItTheirTime) {
  TempDir tmp;
  const paths::DataLayout layout = paths::layout_for_data_dir(tmp / "q");
  const fs::path enabled = engine::enabled_mods_root(layout);
  const fs::path disabled = engine::disabled_mods_root(layout);
  fs::create_directories(enabled);
  fs::create_directory_symlink("/", enabled / "Huge");
  // The disabled root is walked after the enabled one. Sizes are lengths, so a sparse file does.
  const std::uint64_t fifty_mib = 50ull << 20;
  write_file(disabled / "Sized/romfs/data/pack.bin", "");
  fs::resize_file(disabled / "Sized/romfs/data/pack.bin", fifty_mib);

  const engine::SizeWalkLimits limits{UINT64_MAX, milliseconds(150), milliseconds(300)};
  const auto start = std::chrono::steady_clock::now();
  const std::vector<engine::ModEntry> mods = engine::list_mods(layout, limits);
  const auto took = std::chrono::steady_clock::now() - start;

  ASSERT_EQ(mods.size(), 2u);
  EXPECT_EQ(mods[0].name, "Huge");
  EXPECT_GT(mods[0].size, 0u);
  EXPECT_EQ(mods[1].name, "Sized");
  EXPECT_EQ(mods[1].size, fifty_mib);
  // The list's time, with room for a machine under load.
  EXPECT_LT(took, milliseconds(300) + std::chrono::seconds(1));
}

}  // namespace
