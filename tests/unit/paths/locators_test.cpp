#include "paths/locators.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "env_table.hpp"
#include "paths/resolve.hpp"
#include "temp_dir_fixture.hpp"

namespace fs = std::filesystem;

namespace {

using Env = testing_support::EnvTable;

// Resolves with a fake executable path and a data folder inside the test's folder.
class LocateTest : public TempDirTest {
 protected:
  paths::DataLayout resolve(const std::optional<fs::path>& resource_dir,
                            const std::optional<fs::path>& exe, Env env = {}) {
    env.emplace("QUORVAN_DATA_DIR", (root_ / "data").string());
    return paths::resolve_paths(resource_dir, testing_support::env_table(std::move(env)), exe);
  }

  fs::path native_engine() const { return root_ / "data/engines/native/v0.2.4"; }

  // The development root that a layout found, read back from the last Native candidate.
  std::optional<fs::path> dev_root_of(const paths::DataLayout& layout) {
    const fs::path& last = layout.native_roots.back();
    if (last == native_engine()) return std::nullopt;
    return last.parent_path().parent_path().parent_path();
  }
};

TEST_F(LocateTest, DevelopmentRootIsFoundAtOrAboveTheExecutableFolder) {
  touch("opt/engine/upstream.json");
  mkdir("opt/app/bin");
  EXPECT_EQ(dev_root_of(resolve(std::nullopt, root_ / "opt/app/bin/quorvan-launcher")),
            root_ / "opt");
  // A marker in the executable folder itself is found on the first try.
  touch("opt/app/bin/engine/upstream.json");
  EXPECT_EQ(dev_root_of(resolve(std::nullopt, root_ / "opt/app/bin/quorvan-launcher")),
            root_ / "opt/app/bin");
}

TEST_F(LocateTest, DevelopmentRootSearchStopsAfterEightFolders) {
  touch("engine/upstream.json");
  // The executable folder and seven ancestors are tried: the root is the seventh ancestor here...
  EXPECT_EQ(dev_root_of(resolve(std::nullopt, root_ / "1/2/3/4/5/6/7/exe")), root_);
  // ...and the eighth ancestor here, one too far.
  EXPECT_EQ(dev_root_of(resolve(std::nullopt, root_ / "1/2/3/4/5/6/7/8/exe")), std::nullopt);
  // No executable: no development root.
  EXPECT_EQ(dev_root_of(resolve(std::nullopt, std::nullopt)), std::nullopt);
}

TEST_F(LocateTest, OnlyRegularFilesCount) {
  // A folder with the marker's name, a dangling link, and a link to a regular file.
  mkdir("a/engine/upstream.json");
  EXPECT_EQ(dev_root_of(resolve(std::nullopt, root_ / "a/bin/exe")), std::nullopt);
  mkdir("b/engine");
  fs::create_symlink(root_ / "missing", root_ / "b/engine/upstream.json");
  EXPECT_EQ(dev_root_of(resolve(std::nullopt, root_ / "b/bin/exe")), std::nullopt);
  mkdir("c/engine");
  touch("target.json");
  fs::create_symlink(root_ / "target.json", root_ / "c/engine/upstream.json");
  EXPECT_EQ(dev_root_of(resolve(std::nullopt, root_ / "c/bin/exe")), root_ / "c");

  EXPECT_FALSE(paths::regular_file_exists(root_ / "a/engine/upstream.json"));
  EXPECT_FALSE(paths::regular_file_exists(root_ / "b/engine/upstream.json"));
  EXPECT_TRUE(paths::regular_file_exists(root_ / "c/engine/upstream.json"));
  EXPECT_FALSE(paths::regular_file_exists(root_ / "target.json/inside"));
}

TEST_F(LocateTest, NativeRootsInOrder) {
  touch("dev/engine/upstream.json");
  mkdir("res/engine/native");
  const fs::path exe = root_ / "dev/bin/quorvan-launcher";
  EXPECT_EQ(resolve(root_ / "res", exe).native_roots,
            (std::vector<fs::path>{root_ / "res/engine/native", root_ / "dev/bin/engine/native",
                                   native_engine(), root_ / "dev/out/native/linux-x64"}));
  // The resource folder and the executable folder are one base folder when they are the same
  // path, whatever the slashes.
  const std::vector<fs::path> once = {root_ / "dev/bin/engine/native", native_engine(),
                                      root_ / "dev/out/native/linux-x64"};
  EXPECT_EQ(resolve(root_ / "dev/bin", exe).native_roots, once);
  EXPECT_EQ(resolve(fs::path(root_.string() + "//dev/bin/"), exe).native_roots.size(), 3u);
  EXPECT_EQ(resolve(std::nullopt, exe).native_roots, once);
  // QUORVAN_NATIVE_DIR replaces every other candidate; an empty one is ignored.
  EXPECT_EQ(resolve(root_ / "res", exe, {{"QUORVAN_NATIVE_DIR", "rel\xff/native"}}).native_roots,
            (std::vector<fs::path>{"rel\xff/native", native_engine()}));
  EXPECT_EQ(resolve(root_ / "res", exe, {{"QUORVAN_NATIVE_DIR", ""}}).native_roots.size(), 4u);
}

TEST_F(LocateTest, CompatEngineFolderTakesFirstCandidateWithTheEngine) {
  touch("dev/engine/upstream.json");
  const fs::path exe = root_ / "dev/bin/quorvan-launcher";
  EXPECT_EQ(resolve(root_ / "res", exe).compat_engine_dir, std::nullopt);
  // The engine appears in the candidates from the last to the first (executable folder,
  // development build, base folders' engine/compat); each earlier one takes over.
  touch("dev/bin/quorvan-engine");
  EXPECT_EQ(resolve(root_ / "res", exe).compat_engine_dir, root_ / "dev/bin");
  touch("dev/out/engine/linux-x64/quorvan-engine");
  EXPECT_EQ(resolve(root_ / "res", exe).compat_engine_dir, root_ / "dev/out/engine/linux-x64");
  touch("dev/bin/engine/compat/quorvan-engine");
  EXPECT_EQ(resolve(root_ / "res", exe).compat_engine_dir, root_ / "dev/bin/engine/compat");
  // A folder with the engine's name does not count; a link to a regular file does.
  mkdir("res/engine/compat/quorvan-engine");
  EXPECT_EQ(resolve(root_ / "res", exe).compat_engine_dir, root_ / "dev/bin/engine/compat");
  touch("elsewhere/engine-binary");
  mkdir("res2/engine/compat");
  fs::create_symlink(root_ / "elsewhere/engine-binary",
                     root_ / "res2/engine/compat/quorvan-engine");
  EXPECT_EQ(resolve(root_ / "res2", exe).compat_engine_dir, root_ / "res2/engine/compat");
}

TEST_F(LocateTest, CompatWithoutResourcesOrTreeCanOnlyBeTheExecutableFolder) {
  touch("bin/quorvan-engine");
  touch("bin/engine/compat/quorvan-engine");
  const paths::DataLayout layout = resolve(std::nullopt, root_ / "bin/quorvan-launcher");
  // With no resource folder the executable folder is the only base folder, so its engine/compat
  // still comes first.
  EXPECT_EQ(layout.compat_engine_dir, root_ / "bin/engine/compat");
  fs::remove_all(root_ / "bin/engine");
  EXPECT_EQ(resolve(std::nullopt, root_ / "bin/quorvan-launcher").compat_engine_dir, root_ / "bin");
  EXPECT_FALSE(layout.font_file);
  EXPECT_FALSE(layout.dlss_plugin_src);
}

TEST_F(LocateTest, FontAndDlssSourcesFromResourcesThenDevelopmentTree) {
  touch("dev/engine/upstream.json");
  const fs::path exe = root_ / "dev/bin/quorvan-launcher";
  paths::DataLayout layout = resolve(root_ / "res", exe);
  EXPECT_FALSE(layout.font_file);
  EXPECT_FALSE(layout.dlss_plugin_src);

  touch("dev/apps/launcher/src/assets/fonts/Archivo-Variable.ttf");
  touch("dev/apps/launcher/backend/resources/dlss-plugin/lf_upscaler_dlss.cpp");
  layout = resolve(root_ / "res", exe);
  EXPECT_EQ(layout.font_file, root_ / "dev/apps/launcher/src/assets/fonts/Archivo-Variable.ttf");
  EXPECT_EQ(layout.dlss_plugin_src, root_ / "dev/apps/launcher/backend/resources/dlss-plugin");

  // Folders with the tested names do not count, so the development tree still wins.
  mkdir("res/fonts/Archivo-Variable.ttf");
  mkdir("res/dlss-plugin/lf_upscaler_dlss.cpp");
  layout = resolve(root_ / "res", exe);
  EXPECT_EQ(layout.font_file, root_ / "dev/apps/launcher/src/assets/fonts/Archivo-Variable.ttf");
  EXPECT_EQ(layout.dlss_plugin_src, root_ / "dev/apps/launcher/backend/resources/dlss-plugin");

  touch("res2/fonts/Archivo-Variable.ttf");
  touch("res2/dlss-plugin/lf_upscaler_dlss.cpp");
  layout = resolve(root_ / "res2", exe);
  EXPECT_EQ(layout.font_file, root_ / "res2/fonts/Archivo-Variable.ttf");
  EXPECT_EQ(layout.dlss_plugin_src, root_ / "res2/dlss-plugin");
}

TEST_F(LocateTest, EngineLocatorsLookAfreshOnEveryCall) {
  mkdir("res/engine/native");
  paths::DataLayout layout = resolve(root_ / "res", std::nullopt);
  EXPECT_EQ(paths::find_native_engine(layout), std::nullopt);
  EXPECT_EQ(paths::find_online_engine(layout), std::nullopt);

  // Later roots are found, earlier roots win, folders with the tested names do not count.
  touch(native_engine().lexically_relative(root_) / "engine/mk8d-engine");
  EXPECT_EQ(paths::find_native_engine(layout), native_engine());
  mkdir("res/engine/native/engine/mk8d-engine");
  EXPECT_EQ(paths::find_native_engine(layout), native_engine());
  fs::remove(root_ / "res/engine/native/engine/mk8d-engine");
  touch("res/engine/native/engine/mk8d-engine");
  EXPECT_EQ(paths::find_native_engine(layout), root_ / "res/engine/native");

  mkdir("data/engines/online/v1.10.6/Ryujinx");
  EXPECT_EQ(paths::find_online_engine(layout), std::nullopt);
  fs::remove(root_ / "data/engines/online/v1.10.6/Ryujinx");
  touch("data/engines/online/v1.10.6/Ryujinx");
  EXPECT_EQ(paths::find_online_engine(layout), root_ / "data/engines/online/v1.10.6");
}

}  // namespace
