#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace testing_support {

// What `work` answers when run by a user who cannot open what root made: as nobody, in a child
// process, when this test runs as root (root opens every file and enters every folder); else as
// this user, in this process. The folders on the way to what it reads must let nobody through
// (a TempDir is 0700: chmod it to 0755).
inline std::string as_a_user(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return work();
  const passwd* nobody = ::getpwnam("nobody");
  int fds[2];
  if (nobody == nullptr || ::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no user nobody or no pipe";
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (::setgroups(0, nullptr) != 0 ||
        ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
        ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
      ::_exit(3);
    }
    const std::string text = work();
    const bool written =
        ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 4);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's status " << status;
  return text;
}

// Makes the folder `dir` one that as_a_user's user (nobody when this test runs as root) may not
// enter: root's own with mode 0700 when this test runs as root, else this user's own without the
// right to enter (0600). reopen_folder gives this user the way in again, for the test's checks
// and the clean-up.
inline void close_folder(const std::filesystem::path& dir) {
  ASSERT_EQ(::chmod(dir.c_str(), ::geteuid() == 0 ? 0700 : 0600), 0) << dir;
}

inline void reopen_folder(const std::filesystem::path& dir) {
  ASSERT_EQ(::chmod(dir.c_str(), 0700), 0) << dir;
}

}  // namespace testing_support
