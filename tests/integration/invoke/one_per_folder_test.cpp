// qv-dev beside another process that has the data folder open: it is refused with status 2 and
// the message, and changes no file of the folder, the other's launcher log included. Once the
// other has gone, whether it ended or was killed, the folder is free at once. Nothing else refuses
// a start but a lock file that cannot be used or a lock that fails with an error of its own: a
// folder that cannot be locked (a file system without locks, a read-only folder, a full disk)
// opens without the lock.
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

  std::vector<std::string> get_settings_argv() const {
    return {std::string(QV_BIN_DIR) + "/qv-dev", "invoke", "get_settings", "{}"};
  }
  // A start that writes: the settings, saved with their defaults.
  std::vector<std::string> save_settings_argv() const {
    return {std::string(QV_BIN_DIR) + "/qv-dev", "invoke", "save_settings", R"({"settings":{}})"};
  }
  // The launcher log's line of a start without the lock; `reason` is the system's answer.
  static std::string unlocked_line(const fs::path& lock_file, const std::string& reason) {
    return "data folder opened without its lock (\"" + lock_file.string() + "\": " + reason + ")";
  }

  testing_support::TempDir tmp_;
  fs::path data;
  std::vector<std::string> env;
};

// The shell `script` run in a mount namespace of its own with `args` ($0 and on), then `argv`.
std::vector<std::string> in_own_mounts(const char* script, const std::vector<std::string>& args,
                                       const std::vector<std::string>& argv) {
  std::vector<std::string> all = {"/usr/bin/unshare", "--mount", "--propagation", "private",
                                  "/bin/sh",          "-c",      script};
  all.insert(all.end(), args.begin(), args.end());
  all.insert(all.end(), argv.begin(), argv.end());
  return all;
}

// `argv` run in a mount namespace of its own in which `folder` is mounted read-only.
std::vector<std::string> with_read_only(const fs::path& folder,
                                        const std::vector<std::string>& argv) {
  return in_own_mounts(R"(mount --bind -o ro "$0" "$0" && exec "$@")", {folder.string()}, argv);
}

// `argv` run under strace, every flock of every thread failing with `error` (an errno name).
std::vector<std::string> with_flock_failing(const std::string& error,
                                            const std::vector<std::string>& argv) {
  std::vector<std::string> all = {"/usr/bin/strace", "-f", "-o",
                                  "/dev/null",       "-e", "inject=flock:error=" + error};
  all.insert(all.end(), argv.begin(), argv.end());
  return all;
}

// `argv` run in a mount namespace of its own in which `mount` is a small tmpfs, with the data
// folder (QUORVAN_DATA_DIR) inside it. Two starts make the folder and its logs; then the lock file
// is removed unless the first argument is "keep", every inode and block of the tmpfs is taken,
// and `argv` runs on the full disk. What it left in the folder is copied to `mount` + "-after".
// Exit status 90: no tmpfs could be mounted here.
std::vector<std::string> on_full_disk(const fs::path& mount, bool keep_lock_file,
                                      const std::vector<std::string>& argv) {
  constexpr const char* kScript = R"(keep=$1; shift
mount -t tmpfs -o size=256k,nr_inodes=64 quorvan-full "$0" || exit 90
"$@" >/dev/null && "$@" >/dev/null || exit 91
[ "$keep" = keep ] || rm "$QUORVAN_DATA_DIR/quorvan.lock" || exit 91
i=0
while true 2>/dev/null >"$0/fill$i"; do i=$((i+1)); done
dd if=/dev/zero of="$0/fill0" bs=4k 2>/dev/null
if true 2>/dev/null >"$0/room-left"; then exit 92; fi
"$@"
status=$?
cp -R "$QUORVAN_DATA_DIR" "$0-after" || exit 93
exit $status)";
  fs::create_directories(mount);
  return in_own_mounts(kScript, {mount.string(), keep_lock_file ? "keep" : "-"}, argv);
}

// Every flock of the start and of the save fails with one error. Where it says that the file
// system cannot lock, the folder opens without its lock, the save goes on without its own, and
// the log says why; any other error refuses the start, naming it, before anything is written.
// Never a start whose saves then fail.
TEST_F(OnePerFolder, AFlockFailureEitherOpensAndSavesOrRefusesTheStart) {
  struct Case {
    const char* error;
    const char* lang;
    const char* reason;   // the system's answer
    const char* refusal;  // the message around `{path} ({reason})`; nullptr: the start goes on
  };
  const char* const kEnglish =
      "The data folder cannot be locked: {}. Start Quorvan again; if this keeps happening, move "
      "the data folder to another disk.\n";
  const char* const kItalian =
      "La cartella dati non si può bloccare: {}. Avvia di nuovo Quorvan; se succede ancora, "
      "sposta la cartella dati su un altro disco.\n";
  const Case cases[] = {
      {"ENOLCK", "C.UTF-8", "No locks available (os error 37)", nullptr},
      {"EOPNOTSUPP", "C.UTF-8", "Operation not supported (os error 95)", nullptr},
      {"ENOSYS", "C.UTF-8", "Function not implemented (os error 38)", nullptr},
      {"EIO", "C.UTF-8", "Input/output error (os error 5)", kEnglish},
      {"EINVAL", "it_IT.UTF-8", "Invalid argument (os error 22)", kItalian},
  };
  for (const Case& c : cases) {
    const fs::path folder = tmp_ / c.error;
    const fs::path lock_file = folder / "quorvan.lock";
    std::vector<std::string> child_env = env_for(folder, c.lang);
    // LeakSanitizer cannot run under ptrace.
    child_env.push_back("ASAN_OPTIONS=detect_leaks=0");
    auto saved = run_child(with_flock_failing(c.error, save_settings_argv()), child_env);
    if (c.refusal != nullptr) {
      std::string text = c.refusal;
      text.replace(text.find("{}"), 2, lock_file.string() + " (" + c.reason + ")");
      EXPECT_EQ(saved.status, 2) << c.error;
      EXPECT_EQ(saved.err, text) << c.error;
      EXPECT_EQ(saved.out, "") << c.error;
      EXPECT_FALSE(fs::exists(folder / "settings.json")) << c.error;
      EXPECT_FALSE(fs::exists(folder / "logs")) << c.error;
    } else {
      EXPECT_EQ(saved.status, 0) << c.error << ": " << saved.err;
      EXPECT_EQ(saved.out, "null\n") << c.error;
      EXPECT_NE(testing_support::read_file(folder / "settings.json").find("\"version\""),
                std::string::npos)
          << c.error;
      const std::string log = testing_support::read_file(folder / "logs" / "launcher.log");
      EXPECT_NE(log.find(unlocked_line(lock_file, c.reason)), std::string::npos)
          << c.error << ": " << log;
    }
  }
}

// A read-only folder lets no lock file be made: the start goes on without the lock, and with the
// file that an earlier start made it goes on too.
TEST_F(OnePerFolder, AReadOnlyFolderOpensWithoutTheLock) {
  for (const bool lock_file_there : {false, true}) {
    const fs::path folder = tmp_ / (lock_file_there ? "with-lock-file" : "without-lock-file");
    const std::vector<std::string> child_env = env_for(folder, "C.UTF-8");
    const fs::path lock_file = folder / "quorvan.lock";
    // The folder of an earlier start, without its lock file unless the case keeps it.
    ASSERT_EQ(run_child(get_settings_argv(), child_env).status, 0);
    if (!lock_file_there) fs::remove(lock_file);
    auto probe = run_child(with_read_only(folder, {"/usr/bin/test", "!", "-w", folder}), child_env);
    if (probe.status != 0) {
      GTEST_SKIP() << "no mount namespace with a read-only folder here: " << probe.err;
    }
    auto started = run_child(with_read_only(folder, get_settings_argv()), child_env);
    EXPECT_EQ(started.status, 0) << folder << ": " << started.err;
    EXPECT_NE(started.out.find("\"version\""), std::string::npos) << folder << ": " << started.out;
    EXPECT_EQ(fs::exists(lock_file), lock_file_there) << folder;
    const std::string log = testing_support::read_file(folder / "logs" / "launcher.log");
    EXPECT_EQ(log.find("without its lock"), std::string::npos) << folder << ": " << log;
  }
}

// On a full disk (or over quota) a lock file that is not there cannot be made: the start goes on
// without the lock and the log says why (the log's rotation gives it the room of the oldest log).
// A lock file that is there is taken as always.
TEST_F(OnePerFolder, AFullDiskWithoutTheLockFileStartsAndSaysWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  for (const bool keep : {false, true}) {
    const fs::path mount = tmp_ / (keep ? "full-with-lock-file" : "full");
    const fs::path folder = mount / "q";
    const fs::path after = tmp_ / (mount.filename().string() + "-after");
    auto started =
        run_child(on_full_disk(mount, keep, get_settings_argv()), env_for(folder, "C.UTF-8"));
    if (started.status == 90) GTEST_SKIP() << "no tmpfs in a mount namespace here: " << started.err;
    EXPECT_EQ(started.status, 0) << mount << ": " << started.err;
    EXPECT_NE(started.out.find("\"version\""), std::string::npos) << mount << ": " << started.out;
    EXPECT_EQ(fs::exists(after / "quorvan.lock"), keep) << mount;
    const std::string log = testing_support::read_file(after / "logs" / "launcher.log");
    EXPECT_NE(log.find("data="), std::string::npos) << mount << ": " << log;
    if (keep) {
      EXPECT_EQ(log.find("without its lock"), std::string::npos) << mount << ": " << log;
    } else {
      EXPECT_NE(
          log.find(unlocked_line(folder / "quorvan.lock", "No space left on device (os error 28)")),
          std::string::npos)
          << mount << ": " << log;
    }
  }
}

// A start as root leaves a lock file that the user's own start opens (the file is readable by
// everyone); one that this user cannot open at all (0600, as older starts made it) is refused
// with a message naming the file and what to do. A folder this user cannot write, with no lock
// file in it, is still opened for reading.
TEST_F(OnePerFolder, ALockFileMadeByRootAndAStartAsAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "starting qv-dev as another user needs root";
  struct Case {
    const char* what;
    int mode;            // 0: as the start made it; -1: removed
    bool folder_theirs;  // the folder and all in it but the lock file are the other user's
    int status;
    const char* err;  // after the file's name
  };
  const Case cases[] = {
      {"as-made", 0, true, 0, nullptr},
      {"private", 0600, true, 2,
       " (Permission denied (os error 13)). Remove it, or give it to the user who runs Quorvan, "
       "then start Quorvan again.\n"},
      {"roots-folder", -1, false, 0, nullptr},
  };
  ASSERT_EQ(::chmod(tmp_.path().c_str(), 0755), 0);
  for (const Case& c : cases) {
    const fs::path folder = tmp_ / c.what;
    const fs::path lock_file = folder / "quorvan.lock";
    std::vector<std::string> folder_env = env_for(folder, "C.UTF-8");
    ASSERT_EQ(run_child(get_settings_argv(), folder_env).status, 0) << c.what;
    if (c.mode > 0) {
      ASSERT_EQ(::chmod(lock_file.c_str(), static_cast<mode_t>(c.mode)), 0);
    } else if (c.mode < 0) {
      fs::remove(lock_file);
    }
    if (c.folder_theirs) {
      ASSERT_EQ(::lchown(folder.c_str(), 65534, 65534), 0);
      for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path() != lock_file) {
          ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        }
      }
    }
    std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                     "--clear-groups"};
    for (const auto& arg : get_settings_argv())
      argv.push_back(arg);
    auto started = run_child(argv, folder_env);
    EXPECT_EQ(started.status, c.status) << c.what << ": " << started.err;
    if (c.err != nullptr) {
      EXPECT_EQ(started.err,
                "The data folder's lock file cannot be opened: " + lock_file.string() + c.err);
      EXPECT_EQ(started.out, "") << c.what;
    } else {
      EXPECT_NE(started.out.find("\"version\""), std::string::npos)
          << c.what << ": " << started.err;
    }
    EXPECT_EQ(fs::exists(lock_file), c.mode >= 0) << c.what;
  }
}

// Something else at the lock file's name refuses the start like a folder in use, with a message
// in the user's language that names the file and says what to do.
TEST_F(OnePerFolder, AFolderAtTheLockFilesNameIsRefusedWithWhatToDo) {
  fs::create_directories(data / "quorvan.lock");
  const std::string file = (data / "quorvan.lock").string();
  struct Case {
    const char* lang;
    std::string text;
  };
  for (const Case& c :
       {Case{"C.UTF-8", "The data folder's lock file is not a regular file: " + file +
                            ". Move it away or remove it, then start Quorvan again.\n"},
        Case{"it_IT.UTF-8", "Il file di blocco della cartella dati non è un file normale: " + file +
                                ". Spostalo altrove o eliminalo, poi avvia di nuovo "
                                "Quorvan.\n"}}) {
    auto refused = get_settings(data, c.lang);
    EXPECT_EQ(refused.status, 2) << c.lang;
    EXPECT_EQ(refused.err, c.text) << c.lang;
    EXPECT_EQ(refused.out, "") << c.lang;
  }
  EXPECT_TRUE(fs::is_directory(data / "quorvan.lock"));
}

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
