#include "paths/base_dirs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "as_a_user.hpp"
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

// What create_base_dirs answers for the data folder `data`, one field a line; "made" when it
// makes every folder.
std::string outcome(const fs::path& data) {
  const auto result = paths::create_base_dirs(paths::layout_for_data_dir(data));
  if (result) return "made";
  const paths::BaseDirFailure& failure = result.error();
  return "kind " + std::to_string(static_cast<int>(failure.kind)) + "\nfolder " +
         failure.folder.native() + "\ntarget " + failure.target.native() + "\npart " +
         failure.part.native() + "\nerror " + std::to_string(failure.error.code) + "\nlength " +
         std::to_string(failure.length) + " of " + std::to_string(failure.limit);
}

// The failure names the part of the folder's path that stopped it, however deep it sits; a path
// or a name longer than the system takes is said to be, with no part of it to blame.
TEST_F(BaseDirsTest, NamesThePartThatStopsAFolder) {
  using Kind = paths::BaseDirFailure::Kind;
  using testing_support::path_of_length;
  struct Case {
    const char* what;
    std::function<void(const fs::path& at)> make;  // lays out the case in the folder `at`
    std::string data;                              // the data folder, inside `at`
    Kind kind;
    std::string folder;  // the folder named, inside `at`
    const char* target;  // the missing target named, inside `at`; "" for none
    int code;            // the system's answer
    // The folder that cannot be entered, the part whose name is too long, or the longest path
    // made inside the data folder, inside `at`; "" for none.
    std::string part = "";
    // The folder, inside `at`, that the case closes to a user, who then runs it (as_a_user).
    const char* closed = nullptr;
    const char* missing = nullptr;  // what stays missing, inside `at`
  };
  // As nobody, when the test runs as root, reaches the cases through this folder.
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  const fs::path top = fs::canonical(root_);
  const auto make_d4 = [](const fs::path& at) { fs::create_directories(at / "d1/d2/d3/d4"); };
  const auto logs_made = [](const fs::path& at) { fs::create_directories(at / "data/logs"); };
  // A data folder's path of `length` bytes below d1/d2/d3/d4, which are there, inside the case
  // `what`'s folder.
  const auto of_length = [&top](const char* what, std::size_t length) {
    return path_of_length(top / what / "d1/d2/d3/d4/d5", length)
        .lexically_relative(top / what)
        .string();
  };
  // 5000 bytes, over the system's limit (4095 bytes); 4080 bytes, whose base folder
  // content/updates (16 bytes more) is 1 byte over it; 4083 bytes, whose lock file is over it too.
  const std::string deep = of_length("a path too long", 5000);
  const std::string near = of_length("a base folder's path too long", 4080);
  const std::string nearer = of_length("a lock file's path too long", 4083);
  const std::string long_name = "d1/" + std::string(256, 'n');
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
      // Another user's folder (mode 0700) above the data folder: the folder the data folder is
      // in is named, not the data folder, which may well be there.
      {"the data folder is in a folder the user cannot enter",
       [](const fs::path& at) { fs::create_directories(at / "locked/data"); }, "locked/data",
       Kind::CannotEnter, "locked/data", "", EACCES, "locked", "locked", "locked/data/logs"},
      {"content is a folder the user cannot enter",
       [&](const fs::path& at) {
         logs_made(at);
         fs::create_directories(at / "data/content");
       },
       "data", Kind::CannotEnter, "data/content/base", "", EACCES, "data/content", "data/content",
       "data/content/base"},
      {"content links into a folder the user cannot enter",
       [&](const fs::path& at) {
         logs_made(at);
         fs::create_directories(at / "locked/content");
         fs::create_directory_symlink(at / "locked/content", at / "data/content");
       },
       "data", Kind::CannotEnter, "data/content/base", "", EACCES, "locked", "locked",
       "locked/content/base"},
      {"a path too long", make_d4, deep, Kind::PathTooLong, deep, "", ENAMETOOLONG, "", nullptr,
       "d1/d2/d3/d4/d5"},
      // Told before any folder is made: the data folder is missing, and so are the folders above
      // it that were missing.
      {"a base folder's path too long", make_d4, near, Kind::NoRoomInside, near, "", ENAMETOOLONG,
       near + "/content/updates", nullptr, "d1/d2/d3/d4/d5"},
      {"a lock file's path too long", make_d4, nearer, Kind::NoRoomInside, nearer, "", ENAMETOOLONG,
       nearer + "/content/updates", nullptr, "d1/d2/d3/d4/d5"},
      {"a name too long", [](const fs::path&) {}, long_name + "/data", Kind::NameTooLong,
       long_name + "/data", "", ENAMETOOLONG, long_name, nullptr, "d1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path at = fs::canonical(mkdir(c.what));
    ASSERT_EQ(at, top / c.what);
    c.make(at);
    if (c.closed != nullptr) testing_support::close_folder(at / c.closed);
    const std::string seen = c.closed != nullptr
                                 ? testing_support::as_a_user([&] { return outcome(at / c.data); })
                                 : outcome(at / c.data);
    if (c.closed != nullptr) testing_support::reopen_folder(at / c.closed);
    std::size_t length = 0;
    std::size_t limit = 0;
    if (c.kind == Kind::PathTooLong) {
      length = (at / c.folder).native().size();
      limit = 4095;
    } else if (c.kind == Kind::NameTooLong) {
      length = (at / c.part).filename().native().size();
      limit = 255;
    } else if (c.kind == Kind::NoRoomInside) {
      length = (at / c.folder).native().size();
      limit = 4095 - std::string_view("/content/updates").size();
    }
    const fs::path part = !c.part.empty() ? at / c.part : fs::path();
    EXPECT_EQ(seen, "kind " + std::to_string(static_cast<int>(c.kind)) + "\nfolder " +
                        (at / c.folder).native() + "\ntarget " +
                        (*c.target ? at / c.target : fs::path()).native() + "\npart " +
                        part.native() + "\nerror " + std::to_string(c.code) + "\nlength " +
                        std::to_string(length) + " of " + std::to_string(limit));
    // The missing target is left missing: nothing is made through the link.
    if (*c.target) {
      EXPECT_FALSE(fs::exists(at / c.target));
    }
    if (c.missing != nullptr) {
      EXPECT_FALSE(fs::exists(at / c.missing));
    }
  }
}

// The messages of a missing target, of a folder that cannot be entered, of a path or a name too
// long, of a data folder without room inside and of the system's refusal name the folder (that of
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
  EXPECT_EQ((paths::BaseDirFailure{
                Kind::CannotEnter, folder / "base", {}, base::IoError::from_errno(EACCES), folder}
                 .text()),
            "The folder " + (folder / "base").string() + " cannot be opened: " + folder.string() +
                " cannot be entered: Permission denied (os error 13)");
  // A folder closed to this user, which is the folder named, is said to be, and that alone.
  EXPECT_EQ(
      (paths::BaseDirFailure{
          Kind::CannotEnter, folder, {}, base::IoError::from_errno(EACCES), folder}
           .text()),
      "The folder " + folder.string() + " cannot be entered: Permission denied (os error 13)");
  const base::IoError too_long = base::IoError::from_errno(ENAMETOOLONG);
  EXPECT_EQ((paths::BaseDirFailure{Kind::PathTooLong, folder, {}, too_long, {}, 4120, 4095}.text()),
            "The folder " + folder.string() +
                " cannot be created: its path is too long (4120 bytes, more than the 4095 the "
                "system allows).");
  EXPECT_EQ((paths::BaseDirFailure{
                Kind::NameTooLong, folder / "base", {}, too_long, "/home/u/a-long-name", 300, 255}
                 .text()),
            "The folder " + (folder / "base").string() +
                " cannot be created: the name a-long-name in its path is too long (300 bytes, more "
                "than the 255 the system allows).");
  EXPECT_EQ((paths::BaseDirFailure{
                Kind::NoRoomInside, folder, {}, too_long, folder / "updates", 4090, 4079}
                 .text()),
            "The data folder " + folder.string() +
                " cannot be used: its path is too long (4090 bytes). The folders and files Quorvan "
                "makes in it would pass the 4095 bytes the system allows; the data folder's path "
                "may have at most 4079 bytes.");
}

TEST_F(BaseDirsTest, LinkToAFolderCountsAsTheFolder) {
  mkdir("real");
  fs::create_directory_symlink(root_ / "real", root_ / "data");
  ASSERT_TRUE(paths::create_base_dirs(paths::layout_for_data_dir(root_ / "data")));
  EXPECT_TRUE(fs::is_directory(root_ / "real/content/updates"));
}

}  // namespace
