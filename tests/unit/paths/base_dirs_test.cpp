#include "paths/base_dirs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "temp_dir_fixture.hpp"

namespace fs = std::filesystem;

namespace {

using BaseDirsTest = TempDirTest;

TEST_F(BaseDirsTest, CreatesTheFiveBaseFoldersOnly) {
  const paths::DataLayout layout = paths::layout_for_data_dir(root_ / "a/b/data");
  ASSERT_TRUE(paths::create_base_dirs(layout));
  for (const fs::path& dir : {layout.data_dir, layout.logs_dir, layout.content_dir, layout.base_dir,
                              layout.updates_dir, layout.compat_dir}) {
    EXPECT_TRUE(fs::is_directory(dir)) << dir;
  }
  for (const fs::path& dir : {layout.native_dir, layout.engines_dir, layout.downloads_dir}) {
    EXPECT_FALSE(fs::exists(dir)) << dir;
  }
  EXPECT_FALSE(fs::exists(layout.settings_file));
  // Running it again over existing folders is fine.
  EXPECT_TRUE(paths::create_base_dirs(layout));
}

TEST_F(BaseDirsTest, FoldersGetFullModeBeforeUmask) {
  const mode_t old = ::umask(0);
  const paths::DataLayout layout = paths::layout_for_data_dir(root_ / "data");
  const auto result = paths::create_base_dirs(layout);
  ::umask(old);
  ASSERT_TRUE(result);
  EXPECT_EQ(fs::status(layout.base_dir).permissions(), fs::perms::all);
  EXPECT_EQ(fs::status(layout.content_dir).permissions(), fs::perms::all);
}

TEST_F(BaseDirsTest, StopsAtAFileInTheWay) {
  const paths::DataLayout layout = paths::layout_for_data_dir(root_ / "data");
  touch("data/logs", "a file, not a folder");
  const auto result = paths::create_base_dirs(layout);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, EEXIST);
  EXPECT_EQ(result.error().text(), "File exists (os error 17)");
  EXPECT_TRUE(fs::is_directory(layout.data_dir));
  EXPECT_FALSE(fs::exists(layout.content_dir));
  EXPECT_FALSE(fs::exists(layout.compat_dir));
}

TEST_F(BaseDirsTest, FileAboveTheDataFolderFailsFirst) {
  touch("blocker");
  const auto result = paths::create_base_dirs(paths::layout_for_data_dir(root_ / "blocker/data"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, ENOTDIR);
  EXPECT_EQ(result.error().text(), "Not a directory (os error 20)");
}

TEST_F(BaseDirsTest, LinkToAFolderCountsAsTheFolder) {
  mkdir("real");
  fs::create_directory_symlink(root_ / "real", root_ / "data");
  ASSERT_TRUE(paths::create_base_dirs(paths::layout_for_data_dir(root_ / "data")));
  EXPECT_TRUE(fs::is_directory(root_ / "real/content/updates"));
}

}  // namespace
