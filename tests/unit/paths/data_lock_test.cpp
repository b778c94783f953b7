#include "paths/data_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "background_process.hpp"
#include "temp_dir_fixture.hpp"

namespace fs = std::filesystem;

extern char** environ;

namespace {

using DataLockTest = TempDirTest;

// Runs `argv` and answers its exit status, or -1 when it did not exit normally.
int status_of(const std::vector<std::string>& argv) {
  return testing_support::exit_status(testing_support::start_program(argv));
}

// flock(1) of util-linux tries the same lock from a process of its own: 0 when it got it.
int other_process_locks(const fs::path& data) {
  return status_of({"/usr/bin/flock", "--nonblock", "--conflict-exit-code", "9",
                    (data / paths::kDataLockFile).string(), "/bin/true"});
}

TEST_F(DataLockTest, CreatesTheFolderAndKeepsEveryOtherHolderAway) {
  const fs::path data = root_ / "a/b/data";
  std::optional<paths::DataFolderLock> lock;
  {
    auto taken = paths::lock_data_folder(data);
    ASSERT_TRUE(taken) << taken.error().error.text();
    EXPECT_EQ(taken->skipped_errno(), 0);
    lock.emplace(std::move(*taken));
  }
  EXPECT_TRUE(fs::is_regular_file(data / paths::kDataLockFile));
  // Another process, and another opening in this one, are refused while it is held.
  EXPECT_EQ(other_process_locks(data), 9);
  auto again = paths::lock_data_folder(data);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, paths::DataLockFailure::Kind::HeldElsewhere);

  lock.reset();
  EXPECT_EQ(other_process_locks(data), 0);
  EXPECT_TRUE(paths::lock_data_folder(data));
}

TEST_F(DataLockTest, ARefusedLockChangesNothing) {
  const fs::path data = root_ / "data";
  auto held = paths::lock_data_folder(data);
  ASSERT_TRUE(held);
  const fs::path file = data / paths::kDataLockFile;
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  auto refused = paths::lock_data_folder(data);
  ASSERT_FALSE(refused);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);
}

// A program the holder starts does not keep the folder once the holder has let it go: the
// descriptor is closed on exec.
TEST_F(DataLockTest, ChildrenDoNotInheritTheLock) {
  const fs::path data = root_ / "data";
  auto lock = std::make_optional(paths::lock_data_folder(data));
  ASSERT_TRUE(*lock);
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "60";
  char* args[] = {sleep_path, seconds, nullptr};
  pid_t child = -1;
  ASSERT_EQ(::posix_spawn(&child, args[0], nullptr, nullptr, args, environ), 0);
  lock.reset();
  EXPECT_EQ(other_process_locks(data), 0);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// Whatever sits at the lock file's name other than a regular file fails start-up, without
// following a link or waiting on a FIFO.
TEST_F(DataLockTest, SomethingElseAtTheNameIsAnError) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& at, const fs::path& elsewhere);
    const char* text;
  };
  const Case cases[] = {
      {"a link",
       [](const fs::path& at, const fs::path& elsewhere) { fs::create_symlink(elsewhere, at); },
       "Too many levels of symbolic links (os error 40)"},
      {"a FIFO",
       [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       "not a regular file"},
      {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); },
       "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    const fs::path data = mkdir(std::string("data-") + c.what);
    const fs::path at = data / paths::kDataLockFile;
    const fs::path elsewhere = root_ / (std::string("elsewhere-") + c.what);
    c.make(at, elsewhere);
    auto lock = paths::lock_data_folder(data);
    ASSERT_FALSE(lock) << c.what;
    EXPECT_EQ(lock.error().kind, paths::DataLockFailure::Kind::NotAFile) << c.what;
    EXPECT_EQ(lock.error().error.text(), c.text) << c.what;
    EXPECT_FALSE(fs::exists(elsewhere)) << c.what;
  }
}

// The file is made readable by everyone even under a private umask, so that a start as root
// leaves one that the user's own start can open; a file that is there keeps its mode.
TEST_F(DataLockTest, TheLockFileIsMadeReadableByEveryone) {
  const mode_t umask_before = ::umask(077);
  auto made = paths::lock_data_folder(root_ / "data");
  ::umask(umask_before);
  ASSERT_TRUE(made);
  struct stat info {};
  ASSERT_EQ(::stat((root_ / "data" / paths::kDataLockFile).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);

  const fs::path kept = touch(fs::path("kept") / paths::kDataLockFile);
  ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
  ASSERT_TRUE(paths::lock_data_folder(kept.parent_path()));
  ASSERT_EQ(::stat(kept.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(DataLockTest, AFileInTheWayOfTheFolderFailsAsStartUpAlwaysDid) {
  touch("blocker");
  auto lock = paths::lock_data_folder(root_ / "blocker/data");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, paths::DataLockFailure::Kind::Folder);
  EXPECT_EQ(lock.error().error.text(), "Not a directory (os error 20)");
}

}  // namespace
