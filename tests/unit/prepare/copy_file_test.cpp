#include "prepare/detail/copy_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/temp_file.hpp"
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
  EXPECT_EQ(r.error().text(), "prod.keys: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(target));

  fs::create_directories(tmp / "a-folder");
  write_file(target, "old keys");
  auto folder = prepare::copy_file(tmp / "a-folder", target);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().text(), "prod.keys: Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(target));
  // Nothing half-written is left under any name.
  EXPECT_TRUE(fs::is_empty(target.parent_path()));
}

// Keys picked from the emulator's own keys folder are their own target: the copy keeps them
// instead of deleting the only copy before reading it.
TEST(CopyFile, ASourceThatIsTheTargetKeepsItsBytes) {
  testing_support::TempDir tmp;
  const fs::path target = tmp / "keys" / "prod.keys";
  write_file(target, "header_key = 00");
  ASSERT_TRUE(prepare::copy_file(target, target));
  EXPECT_EQ(read_file(target), "header_key = 00");
}

// Any entry at the target is removed itself before the keys are written: a link (dangling or not)
// never carries them out of the emulator's folder, and a FIFO never blocks the copy.
TEST(CopyFile, AnEntryAtTheTargetIsReplacedNotWrittenThrough) {
  testing_support::TempDir tmp;
  write_file(tmp / "prod.keys", "header_key = 00");
  const fs::path target = tmp / "compat" / "keys" / "prod.keys";
  const fs::path victim = tmp / "elsewhere" / "prod.keys";
  fs::create_directories(target.parent_path());
  fs::create_directories(victim.parent_path());
  struct Case {
    const char* name;
    void (*put)(const fs::path& target, const fs::path& victim);
  };
  const Case cases[] = {
      {"dangling link", [](const fs::path& t, const fs::path& v) { fs::create_symlink(v, t); }},
      {"link to a file",
       [](const fs::path& t, const fs::path& v) {
         write_file(v, "outside");
         fs::create_symlink(v, t);
       }},
      {"fifo", [](const fs::path& t, const fs::path&) { ::mkfifo(t.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(target);
    fs::remove(victim);
    c.put(target, victim);
    const bool victim_existed = fs::exists(victim);
    auto r = prepare::copy_file(tmp / "prod.keys", target);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(read_file(target), "header_key = 00");
    EXPECT_EQ(fs::exists(victim), victim_existed);
    if (victim_existed) {
      EXPECT_EQ(read_file(victim), "outside");
    }
  }
}

// While another copy holds the key file, a copy fails at once and leaves the file as it is.
TEST(CopyFile, AKeyFileAnotherCopyHoldsIsLeftAlone) {
  testing_support::TempDir tmp;
  const fs::path target = tmp / "keys" / "prod.keys";
  write_file(target, "being copied");
  write_file(tmp / "new.keys", "new keys");
  auto held = base::OutputLock::acquire(target);
  ASSERT_TRUE(held);
  auto r = prepare::copy_file(tmp / "new.keys", target);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::held_elsewhere(r.error()));
  EXPECT_EQ(read_file(target), "being copied");
  { auto gone = std::move(*held); }
  ASSERT_TRUE(prepare::copy_file(tmp / "new.keys", target));
  EXPECT_EQ(read_file(target), "new keys");
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()),
            1);
}

}  // namespace
