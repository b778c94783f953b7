#include "prepare/copy_file.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using namespace prepare_test;
using testing_support::read_file;
using testing_support::write_file;

TEST(CopyFile, MakesTheFoldersAndKeepsThePermissionBits) {
  testing_support::TempDir tmp;
  write_file(tmp / "prod.keys", "header_key = 00");
  fs::permissions(tmp / "prod.keys", fs::perms(0751));
  const fs::path target = tmp / "compat" / "keys" / "prod.keys";
  ASSERT_TRUE(prepare::copy_file(tmp / "prod.keys", target));
  EXPECT_EQ(read_file(target), "header_key = 00");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0751));

  // A shorter source replaces the old contents entirely.
  write_file(tmp / "short", "x");
  ASSERT_TRUE(prepare::copy_file(tmp / "short", target));
  EXPECT_EQ(read_file(target), "x");
}

TEST(CopyFile, TheOldTargetIsGoneEvenWhenTheCopyFails) {
  testing_support::TempDir tmp;
  const fs::path target = tmp / "keys" / "prod.keys";
  write_file(target, "old keys");
  auto r = prepare::copy_file(tmp / "missing.keys", target);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(target));

  fs::create_directories(tmp / "a-folder");
  auto folder = prepare::copy_file(tmp / "a-folder", target);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().text(), "Is a directory (os error 21)");
}

}  // namespace
