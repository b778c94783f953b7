#include "paths/file_ops.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::inode;
using testing_support::read_file;
using testing_support::write_file;

TEST(CopyFileWithMode, ReplacesTheTargetWithTheSourceBytesAndMode) {
  testing_support::TempDir tmp;
  write_file(tmp / "src", "new bytes");
  ::chmod((tmp / "src").c_str(), 0750);
  write_file(tmp / "dst", "an older and longer content");

  ASSERT_TRUE(paths::copy_file_with_mode(tmp / "src", tmp / "dst"));
  EXPECT_EQ(read_file(tmp / "dst"), "new bytes");
  EXPECT_EQ(fs::status(tmp / "dst").permissions(), static_cast<fs::perms>(0750));
  // Nothing but the two files is left (no temporary name).
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
}

// A hard link (or the path itself) as the target is the source: copying must not empty it.
TEST(CopyFileWithMode, TargetThatIsTheSourceKeepsItsBytes) {
  testing_support::TempDir tmp;
  write_file(tmp / "src", "firmware bytes");
  fs::create_hard_link(tmp / "src", tmp / "link");

  ASSERT_TRUE(paths::copy_file_with_mode(tmp / "src", tmp / "link"));
  ASSERT_TRUE(paths::copy_file_with_mode(tmp / "src", tmp / "src"));
  EXPECT_EQ(read_file(tmp / "src"), "firmware bytes");
  EXPECT_EQ(inode(tmp / "link"), inode(tmp / "src"));
}

TEST(CopyFileWithMode, FailureLeavesTheTargetAndNoTemporaryFile) {
  testing_support::TempDir tmp;
  write_file(tmp / "dst", "kept");
  auto missing = paths::copy_file_with_mode(tmp / "nope", tmp / "dst");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "dst: No such file or directory (os error 2)");
  EXPECT_EQ(read_file(tmp / "dst"), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

}  // namespace
