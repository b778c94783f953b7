#include "components/native_engine.hpp"

#include <gtest/gtest.h>

#include "paths/data_layout.hpp"
#include "support.hpp"

namespace components_test {
namespace {

TEST(EnsureNativeEngine, AnswersTheFirstRootHoldingTheEngine) {
  TempDir dir;
  paths::DataLayout layout = paths::layout_for_data_dir(dir / "data");
  layout.native_roots = {dir / "a", dir / "b", dir / "c"};
  fs::create_directories(dir / "a" / "engine" / "mk8d-engine");  // a folder does not count
  write_file(dir / "b" / "engine" / "mk8d-engine", "");
  write_file(dir / "c" / "engine" / "mk8d-engine", "");

  auto root = components::ensure_native_engine(layout);
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(*root, dir / "b");
}

TEST(EnsureNativeEngine, WithoutAnyTellsWhereToUnpackIt) {
  TempDir dir;
  paths::DataLayout layout = paths::layout_for_data_dir(dir / "data");
  layout.native_roots = {dir / "none"};
  const std::string target = (dir / "data" / "engines" / "native" / "v0.2.4").string();

  auto root = components::ensure_native_engine(layout);
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error(),
            "On Linux the Native engine is not downloaded by the app yet: extract the AppImage of "
            "Lumenforge v0.2.4 (Lumenforge-x86_64.AppImage --appimage-extract) and copy the "
            "extracted folder to " +
                target);
  {
    ItalianActive italian;
    auto it = components::ensure_native_engine(layout);
    ASSERT_FALSE(it);
    EXPECT_NE(it.error().find("v0.2.4"), std::string::npos);
    EXPECT_TRUE(it.error().ends_with(target));
    EXPECT_NE(it.error(), root.error());
  }
}

TEST(DlssPluginDir, SitsInTheNativeSandboxAndIsNotCreated) {
  TempDir dir;
  const paths::DataLayout layout = paths::layout_for_data_dir(dir / "data");
  EXPECT_EQ(components::dlss_plugin_dir(layout),
            dir / "data" / "native" / "data" / "lumenforge" / "plugins");
  EXPECT_FALSE(fs::exists(dir / "data"));
}

}  // namespace
}  // namespace components_test
