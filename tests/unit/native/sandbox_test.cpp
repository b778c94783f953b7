#include "native/detail/sandbox.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "i18n/tr.hpp"
#include "paths/data_layout.hpp"
#include "temp_dir.hpp"

namespace {

using testing_support::TempDir;
using testing_support::write_file;

TEST(LocateRuntime, FindsTheFirstRootWithTheEngineAndKeepsTheSandboxHome) {
  TempDir dir;
  paths::DataLayout layout = paths::layout_for_data_dir(dir / "data");
  layout.native_roots = {dir / "a", dir / "b", dir / "c"};
  auto missing = native::locate_runtime(layout);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "The Native engine is not on this PC: run the preparation again");

  // A folder named like the engine does not count; the next root with the real file does.
  std::filesystem::create_directories(dir / "a/engine/mk8d-engine");
  write_file(dir / "b/engine/mk8d-engine", "");
  write_file(dir / "c/engine/mk8d-engine", "");
  auto found = native::locate_runtime(layout);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->root, dir / "b");
  EXPECT_EQ(found->home, dir / "data/native");
}

TEST(Sandbox, FixedPathsAndEnvironment) {
  const std::filesystem::path home = "/h/native";
  EXPECT_EQ(native::module_dir(home), "/h/native/data/lumenforge/module");
  EXPECT_EQ(native::content_dir(home), "/h/native/data/lumenforge/content");
  EXPECT_EQ(native::log_file(home), "/h/native/data/lumenforge/log/suyu_log.txt");
  EXPECT_EQ(native::overlay_file(home), "/h/native/config/lumenforge/lumenforge_overlay.ini");
  const std::vector<native::EnvEntry> expected = {
      {"LUMENFORGE_APP_NAME", "lumenforge"},
      {"XDG_DATA_HOME", "/h/native/data"},
      {"XDG_CACHE_HOME", "/h/native/cache"},
      {"XDG_CONFIG_HOME", "/h/native/config"},
  };
  EXPECT_EQ(native::sandbox_env(home), expected);
}

}  // namespace
