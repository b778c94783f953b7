#include "paths/data_lock.hpp"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "as_a_user.hpp"
#include "background_process.hpp"
#include "base/io_error.hpp"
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

// From here on every open of this process that would make a file fails with `err`, as on a full
// file system. The filter cannot be taken back: only a child that ends soon installs it.
bool making_files_fails_with(int err) {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
      // The low half of openat's flags (little-endian).
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_CREAT, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(err) & 0xffff)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// What lock_data_folder answers in a child whose opens that would make a file fail with `err`:
// "skipped: " and the reason, "unusable: " and the error, or "no filter" where the child could not
// install the fault.
std::string lock_where_making_fails_with(const fs::path& data, int err) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    std::string answer = "no filter";
    if (making_files_fails_with(err)) {
      auto lock = paths::lock_data_folder(data);
      if (lock && lock->descriptor() < 0) {
        answer = "skipped: " + base::os_error_text(lock->skipped_errno());
      } else if (lock) {
        answer = "held";
      } else {
        const bool unusable = lock.error().kind == paths::DataLockFailure::Kind::LockFileUnusable;
        answer = (unusable ? "unusable: " : "other: ") + lock.error().error.text();
      }
    }
    // A pipe takes this much at once; a failed write leaves the parent an empty answer.
    ::_exit(::write(out[1], answer.data(), answer.size()) < 0 ? 1 : 0);
  }
  ::close(out[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return answer;
}

// A lock file that cannot be made for want of room (a full disk, a user over quota) leaves the
// folder open without its lock, saying why; any other failure to make it refuses the start.
TEST_F(DataLockTest, ALockFileWithoutRoomIsSkipped) {
  struct Case {
    int err;
    const char* answer;
  };
  for (const Case& c : {Case{ENOSPC, "skipped: No space left on device (os error 28)"},
                        Case{EDQUOT, "skipped: Disk quota exceeded (os error 122)"},
                        Case{EIO, "unusable: Input/output error (os error 5)"}}) {
    const fs::path data = mkdir("data-" + std::to_string(c.err));
    const std::string answer = lock_where_making_fails_with(data, c.err);
    if (answer == "no filter") GTEST_SKIP() << "no seccomp filter here";
    EXPECT_EQ(answer, c.answer);
    EXPECT_FALSE(fs::exists(data / paths::kDataLockFile)) << c.err;
  }
}

// The system's answer, which the caller words with the part of the path that stopped it: a file
// in the way of the folder, or a folder that the user may not enter (another user's), in which no
// lock file is to blame.
TEST_F(DataLockTest, AFolderThatCannotBeMadeOrEnteredIsAFolderFailure) {
  struct Case {
    const char* what;
    const char* data;    // the data folder, inside root_
    const char* closed;  // the folder closed to the user who locks (as_a_user); nullptr for none
    const char* answer;
  };
  touch("blocker");
  mkdir("closed");
  // As nobody, when the test runs as root, reaches the folders through this one.
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  const Case cases[] = {
      {"a file in the way", "blocker/data", nullptr, "folder: Not a directory (os error 20)"},
      {"a data folder the user cannot enter", "closed", "closed",
       "folder: Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto lock = [&c, this] {
      auto lock = paths::lock_data_folder(root_ / c.data);
      if (lock) return std::string("locked");
      const bool folder = lock.error().kind == paths::DataLockFailure::Kind::Folder;
      return (folder ? "folder: " : "other: ") + lock.error().error.text();
    };
    if (c.closed != nullptr) testing_support::close_folder(root_ / c.closed);
    const std::string seen = c.closed != nullptr ? testing_support::as_a_user(lock) : lock();
    if (c.closed != nullptr) testing_support::reopen_folder(root_ / c.closed);
    EXPECT_EQ(seen, c.answer);
    EXPECT_FALSE(fs::exists(root_ / c.data / paths::kDataLockFile));
  }
}

}  // namespace
