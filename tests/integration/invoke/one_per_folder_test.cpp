// qv-dev beside another process that has the data folder open: it is refused with status 2 and
// the message, and changes no file of the folder, the other's launcher log included. Once the
// other has gone, whether it ended or was killed, the folder is free at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "child.hpp"
#include "temp_dir.hpp"
#include "within.hpp"

namespace {

namespace fs = std::filesystem;
using invoke_test::run_child;

// Every entry below `dir` with its type, size, and modification and change times.
std::vector<std::string> snapshot(const fs::path& dir) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    entries.push_back(entry.path().string() + " " + std::to_string(info.st_mode) + " " +
                      std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) +
                      "." + std::to_string(info.st_mtim.tv_nsec) + " " +
                      std::to_string(info.st_ctim.tv_sec) + "." +
                      std::to_string(info.st_ctim.tv_nsec));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// `qv-dev script` on the data folder, reading its commands from a pipe the test keeps open: it
// holds the folder until the pipe closes or it is killed.
class Holder {
 public:
  explicit Holder(const std::vector<std::string>& env) {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = std::string(QV_BIN_DIR) + "/qv-dev";
    std::string subcommand = "script";
    char* args[] = {program.data(), subcommand.data(), nullptr};
    std::vector<char*> envp;
    for (const auto& e : env)
      envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], &actions, nullptr, args, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    input_ = in[1];
  }
  ~Holder() {
    if (pid_ > 0) kill(SIGKILL);
    if (input_ >= 0) ::close(input_);
  }
  pid_t pid() const { return pid_; }
  // Ends its input, so it finishes the way a script does; answers its exit status.
  int finish() {
    ::close(input_);
    input_ = -1;
    return reap();
  }
  void kill(int signal) {
    ::kill(pid_, signal);
    reap();
  }

 private:
  int reap() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid_ = -1;
  int input_ = -1;
};

class OnePerFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    data = tmp_ / "q";
    env = env_for(data, "C.UTF-8");
  }
  std::vector<std::string> env_for(const fs::path& folder, const std::string& lang) {
    return {"QUORVAN_DATA_DIR=" + folder.string(), "HOME=" + tmp_.path().string(),
            "PATH=/usr/bin:/bin", "LANG=" + lang};
  }
  invoke_test::ChildResult get_settings(const fs::path& folder, const std::string& lang) {
    return run_child({std::string(QV_BIN_DIR) + "/qv-dev", "invoke", "get_settings", "{}"},
                     env_for(folder, lang));
  }
  invoke_test::ChildResult get_settings() { return get_settings(data, "C.UTF-8"); }
  // The holder has started up: its launcher log holds the locations line.
  bool started(const fs::path& log) {
    return testing_support::read_file(log).find("data=") != std::string::npos;
  }

  testing_support::TempDir tmp_;
  fs::path data;
  std::vector<std::string> env;
};

TEST_F(OnePerFolder, QvDevIsRefusedWhileAnotherHasTheFolderAndChangesNothing) {
  Holder holder(env);
  ASSERT_GT(holder.pid(), 0);
  const fs::path log = data / "logs" / "launcher.log";
  ASSERT_TRUE(testing_support::wait_until([&] { return started(log); }));
  const auto before = snapshot(data);

  struct Case {
    const char* lang;
    std::string text;
  };
  for (const Case& c :
       {Case{"C.UTF-8", "Quorvan is already running with this data folder: "},
        Case{"it_IT.UTF-8", "Quorvan è già in esecuzione con questa cartella dati: "}}) {
    auto refused = get_settings(data, c.lang);
    EXPECT_EQ(refused.status, 2) << c.lang;
    EXPECT_EQ(refused.err, c.text + data.string() + "\n") << c.lang;
    EXPECT_EQ(refused.out, "") << c.lang;
  }
  EXPECT_EQ(snapshot(data), before);

  EXPECT_EQ(holder.finish(), 0);
  auto after = get_settings();
  EXPECT_EQ(after.status, 0) << after.err;
}

TEST_F(OnePerFolder, AKilledHolderLeavesTheFolderFreeAtOnce) {
  Holder holder(env);
  ASSERT_GT(holder.pid(), 0);
  ASSERT_TRUE(testing_support::wait_until([&] { return started(data / "logs" / "launcher.log"); }));
  ASSERT_EQ(get_settings().status, 2);
  holder.kill(SIGKILL);
  auto after = get_settings();
  EXPECT_EQ(after.status, 0) << after.err;
}

// Only its own folder: qv-dev on another folder runs beside the holder.
TEST_F(OnePerFolder, AnotherFolderRunsBeside) {
  Holder holder(env);
  ASSERT_GT(holder.pid(), 0);
  ASSERT_TRUE(testing_support::wait_until([&] { return started(data / "logs" / "launcher.log"); }));
  auto beside = get_settings(tmp_ / "other", "C.UTF-8");
  EXPECT_EQ(beside.status, 0) << beside.err;
}

}  // namespace
