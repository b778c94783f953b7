#include "discovery/detail/walk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support.hpp"

namespace {

using discovery_test::TempDir;
using discovery_test::write_file;
namespace fs = std::filesystem;

std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& p : paths)
    out.push_back(p.lexically_relative(root).string());
  return out;
}

TEST(WalkPackages, TakesPackagesOfTheFolderAndItsSubfoldersInComponentByteOrder) {
  TempDir dir;
  for (const char* name : {"A b.nsp", "A/x.nsp", "a.nsp", "Z.NSZ", "B/c.Nsp", "\xc3\xa9.nsp",
                           "B/C/deep.nsp", "readme.txt", ".nsp", "x.nsp.part", "A/.nsz", "noext"}) {
    write_file(dir / name, "x");
  }
  // A folder named like a package one level down is neither taken nor listed.
  fs::create_directories(dir / "B/dir.nsp");
  write_file(dir / "B/dir.nsp/inside.nsp", "x");
  // A dangling link is taken on its name; a FIFO is taken without being opened.
  fs::create_symlink(dir / "missing", dir / "dangling.nsp");
  ASSERT_EQ(::mkfifo((dir / "x.nsp").c_str(), 0600), 0);

  EXPECT_THAT(relative(discovery::walk_packages(dir.path()), dir.path()),
              testing::ElementsAre("A/x.nsp", "A b.nsp", "B/c.Nsp", "Z.NSZ", "a.nsp",
                                   "dangling.nsp", "x.nsp", "\xc3\xa9.nsp"));
}

TEST(WalkPackages, FollowsLinkedSubfoldersButGoesNoDeeper) {
  TempDir dir;
  write_file(dir / "real/sub/p.nsp", "x");
  write_file(dir / "real/q.nsp", "x");
  fs::create_directories(dir / "games");
  fs::create_directory_symlink(dir / "real", dir / "games/linked");
  EXPECT_THAT(relative(discovery::walk_packages(dir / "games"), dir / "games"),
              testing::ElementsAre("linked/q.nsp"));
}

TEST(WalkPackages, UnlistableFoldersGiveNothing) {
  TempDir dir;
  write_file(dir / "file.nsp", "x");
  EXPECT_TRUE(discovery::walk_packages(dir / "missing").empty());
  EXPECT_TRUE(discovery::walk_packages(dir / "file.nsp").empty());
  EXPECT_TRUE(discovery::walk_packages(fs::path("")).empty());
  // With a NUL byte the folder would be cut to the temporary folder itself and listed.
  EXPECT_TRUE(
      discovery::walk_packages(fs::path(dir.path().string() + std::string("\0x", 2))).empty());
}

TEST(WalkOrder, ComparesComponentsAsRawBytes) {
  using discovery::walk_order_less;
  EXPECT_TRUE(walk_order_less("/g/A/x.nsp", "/g/A b.nsp"));
  EXPECT_FALSE(walk_order_less("/g/A b.nsp", "/g/A/x.nsp"));
  EXPECT_TRUE(walk_order_less("/g/Z.nsp", "/g/a.nsp"));
  EXPECT_TRUE(walk_order_less("/g/z.nsp", "/g/\xc3\xa9.nsp"));  // bytes are unsigned
  EXPECT_FALSE(walk_order_less("/g/a.nsp", "/g/a.nsp"));
  EXPECT_TRUE(walk_order_less("/g/a", "/g/a/b"));
}

}  // namespace
