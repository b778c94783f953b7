#include "paths/base_dirs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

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
  EXPECT_EQ(result.error().kind, paths::BaseDirFailure::Kind::NotAFolder);
  EXPECT_EQ(result.error().folder, layout.logs_dir);
  EXPECT_EQ(result.error().text(), "The folder " + layout.logs_dir.string() +
                                       " cannot be created: something that is not a folder is in "
                                       "its place. Move it away or remove it.");
  EXPECT_TRUE(fs::is_directory(layout.data_dir));
  EXPECT_FALSE(fs::exists(layout.content_dir));
  EXPECT_FALSE(fs::exists(layout.compat_dir));
}

// The failure names the part of the folder's path that stopped it, however deep it sits.
TEST_F(BaseDirsTest, NamesThePartThatStopsAFolder) {
  using Kind = paths::BaseDirFailure::Kind;
  struct Case {
    const char* what;
    std::function<void(const fs::path& at)> make;  // lays out the case in the folder `at`
    const char* data;                              // the data folder, inside `at`
    Kind kind;
    const char* folder;  // the part named, inside `at`
    const char* target;  // the missing target named, inside `at`; "" for none
    int code;            // the system's answer
  };
  const Case cases[] = {
      {"a file above the data folder",
       [](const fs::path& at) { testing_support::write_file(at / "blocker", ""); }, "blocker/data",
       Kind::NotAFolder, "blocker", "", ENOTDIR},
      {"content links to a missing folder",
       [](const fs::path& at) {
         fs::create_directories(at / "data");
         fs::create_directory_symlink(at / "usb/quorvan-content", at / "data/content");
       },
       "data", Kind::MissingTarget, "data/content", "usb/quorvan-content", EEXIST},
      // The data folder is reached through a link from another depth; its content links, by a
      // relative path, to a link that leads to a missing folder: each relative target counts from
      // the real folder that holds its link.
      {"a relative link to a link",
       [](const fs::path& at) {
         fs::create_directories(at / "deep/real/data");
         fs::create_directory_symlink("deep/real", at / "shelf");
         fs::create_directory_symlink("../../hop", at / "deep/real/data/content");
         fs::create_directory_symlink("usb", at / "deep/hop");
       },
       "shelf/data", Kind::MissingTarget, "shelf/data/content", "deep/usb", EEXIST},
      {"content links to a file",
       [](const fs::path& at) {
         testing_support::write_file(at / "file", "");
         fs::create_directories(at / "data");
         fs::create_symlink(at / "file", at / "data/content");
       },
       "data", Kind::NotAFolder, "data/content", "", ENOTDIR},
      {"logs links to itself",
       [](const fs::path& at) {
         fs::create_directories(at / "data");
         fs::create_symlink("logs", at / "data/logs");
       },
       "data", Kind::Os, "data/logs", "", ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path at = fs::canonical(mkdir(c.what));
    c.make(at);
    const auto result = paths::create_base_dirs(paths::layout_for_data_dir(at / c.data));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_EQ(result.error().folder, at / c.folder);
    EXPECT_EQ(result.error().target, *c.target ? at / c.target : fs::path());
    EXPECT_EQ(result.error().error.code, c.code);
    // The missing target is left missing: nothing is made through the link.
    if (*c.target) {
      EXPECT_FALSE(fs::exists(at / c.target));
    }
  }
}

// The messages of a missing target and of the system's refusal name the folder (that of
// something in the way: above).
TEST_F(BaseDirsTest, TheMessageNamesTheFolderAndWhy) {
  using Kind = paths::BaseDirFailure::Kind;
  const fs::path folder = "/home/u/.local/share/quorvan/content";
  EXPECT_EQ((paths::BaseDirFailure{Kind::MissingTarget, folder, "/media/usb/q", {}}.text()),
            "The folder " + folder.string() +
                " cannot be created: it links to /media/usb/q, which is missing. The disk it is on "
                "may not be connected.");
  EXPECT_EQ((paths::BaseDirFailure{Kind::Os, folder / "base", {}, base::IoError::from_errno(EACCES)}
                 .text()),
            "The folder " + (folder / "base").string() +
                " cannot be created: Permission denied (os error 13)");
}

TEST_F(BaseDirsTest, LinkToAFolderCountsAsTheFolder) {
  mkdir("real");
  fs::create_directory_symlink(root_ / "real", root_ / "data");
  ASSERT_TRUE(paths::create_base_dirs(paths::layout_for_data_dir(root_ / "data")));
  EXPECT_TRUE(fs::is_directory(root_ / "real/content/updates"));
}

}  // namespace
