#include "engine/mods.hpp"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/detail/mod_move.hpp"
#include "i18n/tr.hpp"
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
// gets its whole size, and the list ends soon after the list's time: the walks watch the clock,
// so a busy machine stretches only the little work after it.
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
  // The list's time, with room for a machine whose cores are busy three times over; a walk of all
  // of "/" takes far longer.
  EXPECT_LT(took, milliseconds(300) + std::chrono::seconds(5));
}

// Italian for the lifetime of the object.
struct ModsInItalian {
  ModsInItalian() { i18n::ITALIAN.store(true); }
  ~ModsInItalian() { i18n::ITALIAN.store(false); }
};

// A mod in both roots: neither copy moves, whichever is switched, and the answer names the mod in
// the session's language rather than giving the rename's bare "Directory not empty".
TEST(ModSwitch, ACopyInTheOtherRootIsNamedAndNothingMoves) {
  struct Case {
    bool italian;
    bool enabled;
    const char* text;
  };
  const Case cases[] = {
      {false, true,
       "A mod named “Speed Pack” is already on; rename or remove one of its two copies in the "
       "mods folders"},
      {false, false,
       "A mod named “Speed Pack” is already off; rename or remove one of its two copies in the "
       "mods folders"},
      {true, true,
       "Una mod di nome “Speed Pack” è già attiva; rinomina o togli una delle sue due copie "
       "nelle cartelle delle mod"},
      {true, false,
       "Una mod di nome “Speed Pack” è già disattivata; rinomina o togli una delle sue due copie "
       "nelle cartelle delle mod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "italian " << c.italian << ", enabled " << c.enabled);
    TempDir tmp;
    const paths::DataLayout layout = paths::layout_for_data_dir(tmp / "q");
    const fs::path on = engine::enabled_mods_root(layout) / "Speed Pack";
    const fs::path off = engine::disabled_mods_root(layout) / "Speed Pack";
    write_file(on / "romfs/on.bin", "on");
    write_file(off / "romfs/off.bin", "off");

    std::expected<void, std::string> answer;
    if (c.italian) {
      ModsInItalian italian;
      answer = engine::set_mod_enabled(layout, "Speed Pack", c.enabled);
    } else {
      answer = engine::set_mod_enabled(layout, "Speed Pack", c.enabled);
    }
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), c.text);
    EXPECT_TRUE(fs::exists(on / "romfs/on.bin"));
    EXPECT_TRUE(fs::exists(off / "romfs/off.bin"));
    EXPECT_FALSE(fs::exists(on / "romfs/off.bin"));
    EXPECT_FALSE(fs::exists(off / "romfs/on.bin"));
  }
}

// An empty folder of the mod's name in the target root is a copy in the way as well: a plain
// rename would have replaced it without a word.
TEST(ModSwitch, AnEmptyFolderInTheTargetRootIsNotReplaced) {
  TempDir tmp;
  const paths::DataLayout layout = paths::layout_for_data_dir(tmp / "q");
  const fs::path on = engine::enabled_mods_root(layout) / "Empty";
  fs::create_directories(on);
  write_file(engine::disabled_mods_root(layout) / "Empty/romfs/a.bin", "a");
  auto answer = engine::set_mod_enabled(layout, "Empty", true);
  ASSERT_FALSE(answer.has_value());
  EXPECT_NE(answer.error().find("“Empty” is already on"), std::string::npos) << answer.error();
  EXPECT_TRUE(fs::is_empty(on));
  EXPECT_TRUE(fs::exists(engine::disabled_mods_root(layout) / "Empty/romfs/a.bin"));

  // The rename itself, once the look before it has passed: the target is never replaced.
  EXPECT_EQ(engine::rename_unless_taken(engine::disabled_mods_root(layout) / "Empty", on), EEXIST);
  EXPECT_TRUE(fs::is_empty(on));
  EXPECT_EQ(engine::rename_unless_taken(tmp / "missing", tmp / "elsewhere"), ENOENT);
}

// A folder of the mod's name made in the enabled root while the mod is being turned on: either
// the mod moves and the other folder could not be made, or the mod stays off, the other folder
// stays, and the answer names the mod. Never both made, one silently replaced by the other.
TEST(ModSwitch, AFolderMadeDuringTheSwitchIsNeverReplaced) {
  TempDir tmp;
  const paths::DataLayout layout = paths::layout_for_data_dir(tmp / "q");
  const fs::path on_root = engine::enabled_mods_root(layout);
  const fs::path off_root = engine::disabled_mods_root(layout);
  fs::create_directories(on_root);
  int moved = 0;
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string name = "Race " + std::to_string(round);
    write_file(off_root / name / "romfs/a.bin", "a");
    int made = -1;
    std::thread maker([&] { made = ::mkdir((on_root / name).c_str(), 0777); });
    auto answer = engine::set_mod_enabled(layout, name, true);
    maker.join();
    if (answer.has_value()) {
      ++moved;
      EXPECT_NE(made, 0) << name << ": the mod replaced a folder made meanwhile";
      EXPECT_TRUE(fs::exists(on_root / name / "romfs/a.bin")) << name;
    } else {
      ++refused;
      EXPECT_EQ(made, 0) << name;
      EXPECT_NE(answer.error().find("is already on"), std::string::npos) << answer.error();
      EXPECT_TRUE(fs::exists(off_root / name / "romfs/a.bin")) << name;
      EXPECT_TRUE(fs::is_empty(on_root / name)) << name;
    }
  }
  EXPECT_EQ(moved + refused, 300);
}

}  // namespace
