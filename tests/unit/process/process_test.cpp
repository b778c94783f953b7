#include "process/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "processes.hpp"
#include "standin.hpp"
#include "temp_dir.hpp"
#include "within.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::pid_exists;
using testing_support::place_standin;
using testing_support::standin_records;
using testing_support::write_script;

namespace {

class ProcessTest : public ::testing::Test {
 protected:
  // A stand-in engine in the fixture folder, running `script`.
  fs::path engine(std::string_view script) {
    fs::path program = place_standin(tmp_ / "engine" / "quorvan-engine");
    write_script(program, script);
    return program;
  }

  process::SpawnSpec spec_for(const fs::path& program) {
    process::SpawnSpec spawn_spec;
    spawn_spec.program = program;
    spawn_spec.args = {"base.nsp"};
    return spawn_spec;
  }

  json::Value only_record(const fs::path& program) {
    auto records = standin_records(program);
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? json::Value() : records.back();
  }

  testing_support::TempDir tmp_;
};

std::string read_all(base::OwnedFd fd) {
  std::string out;
  EXPECT_TRUE(process::read_to_end(fd.get(), out));
  return out;
}

// A signal mask of the record, without glibc's two reserved real-time signals (32 and 33), which
// the C library manages itself.
unsigned long long signal_mask(const json::Value& record, const char* key) {
  const unsigned long long reserved = (1ull << 31) | (1ull << 32);
  return std::stoull(record.find(key)->text, nullptr, 16) & ~reserved;
}

TEST_F(ProcessTest, ChildGetsArgvFolderEnvironmentAndStreamsAsSpecified) {
  fs::path program = engine("out hello\nerr to nowhere\n");
  fs::create_directories(tmp_ / "work");
  process::SpawnSpec spawn_spec = spec_for(program);
  spawn_spec.args = {"-m", "a \"quoted\" arg; $(not run)", "base.nsp"};
  spawn_spec.cwd = tmp_ / "work";
  spawn_spec.env = {{"QV_PROCESS_REPLACED", "first"},
                    {"QV_PROCESS_ADDED", "added"},
                    {"QV_PROCESS_REPLACED", "mine"}};
  spawn_spec.stdout_mode = process::Output::Pipe;
  spawn_spec.stderr_mode = process::Output::Null;

  auto child = process::spawn(spawn_spec);
  ASSERT_TRUE(child) << child.error().text();
  EXPECT_FALSE(child->take_stderr().valid());
  EXPECT_EQ(read_all(child->take_stdout()), "hello\n");
  auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);

  json::Value rec = only_record(program);
  EXPECT_EQ(testing_support::json_texts(rec.find("argv")),
            (std::vector<std::string>{program.string(), "-m", "a \"quoted\" arg; $(not run)",
                                      "base.nsp"}));
  EXPECT_EQ(rec.find("cwd")->text, (tmp_ / "work").string());
  const json::Value* env = rec.find("env");
  ASSERT_NE(env, nullptr);
  // Exactly one entry per name: the added value in place of the inherited one.
  int replaced = 0;
  for (const auto& m : env->members)
    replaced += m.key == "QV_PROCESS_REPLACED";
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(env->find("QV_PROCESS_REPLACED")->text, "mine");
  EXPECT_EQ(env->find("QV_PROCESS_KEPT")->text, "inherited");
  EXPECT_EQ(env->find("QV_PROCESS_ADDED")->text, "added");
  EXPECT_TRUE(rec.find("stdinNull")->boolean);
  EXPECT_TRUE(rec.find("stdoutPipe")->boolean);
}

// Blocked and ignored signals of the launcher, and its descriptors, stay out of the child.
TEST_F(ProcessTest, ChildStartsCleanWhateverTheLauncherHolds) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigaddset(&block, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old), 0);
  struct sigaction ignore = {}, old_pipe = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);
  // A descriptor some library opened without O_CLOEXEC.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);

  // The first child's pipes are open in the launcher while the second starts.
  fs::path first = engine("sleep 5000\n");
  process::SpawnSpec first_spec = spec_for(first);
  first_spec.stdout_mode = process::Output::Pipe;
  first_spec.stderr_mode = process::Output::Pipe;
  auto running = process::spawn(first_spec);
  ASSERT_TRUE(running);

  fs::path second = place_standin(tmp_ / "second" / "quorvan-engine");
  process::SpawnSpec second_spec = spec_for(second);
  second_spec.stdout_mode = process::Output::Pipe;
  second_spec.stderr_mode = process::Output::Pipe;
  auto child = process::spawn(second_spec);
  ASSERT_TRUE(child);
  auto status = child->wait();

  ::close(leaked);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);

  json::Value rec = only_record(second);
  std::vector<long long> fds;
  for (const auto& fd : rec.find("fds")->items)
    fds.push_back(std::stoll(fd.text));
  EXPECT_EQ(fds, (std::vector<long long>{0, 1, 2}));
  EXPECT_EQ(signal_mask(rec, "sigBlocked"), 0u);
  EXPECT_EQ(signal_mask(rec, "sigIgnored"), 0u);
}

TEST_F(ProcessTest, StartFailuresAreValues) {
  fs::path not_executable = tmp_ / "engine.txt";
  testing_support::write_file(not_executable, "not a program");
  fs::path standin = place_standin(tmp_ / "quorvan-engine");

  struct Case {
    const char* what;
    fs::path program;
    std::optional<fs::path> cwd;
    int errnum;
  };
  const Case cases[] = {
      {"missing program", tmp_ / "absent", std::nullopt, ENOENT},
      {"not executable", not_executable, std::nullopt, EACCES},
      {"missing working folder", standin, tmp_ / "no-such-folder", ENOENT},
  };
  for (const Case& c : cases) {
    process::SpawnSpec spawn_spec = spec_for(c.program);
    spawn_spec.cwd = c.cwd;
    spawn_spec.stdout_mode = process::Output::Pipe;
    auto child = process::spawn(spawn_spec);
    ASSERT_FALSE(child) << c.what;
    EXPECT_EQ(child.error().errnum, c.errnum) << c.what;
  }
  EXPECT_EQ(process::SpawnError{ENOENT}.text(), "No such file or directory (os error 2)");
  EXPECT_TRUE(standin_records(standin).empty());
}

TEST_F(ProcessTest, WaitReportsExitCodeOrSignal) {
  struct Case {
    const char* script;
    process::ExitStatus expected;
  };
  const Case cases[] = {
      {"exit 0\n", {0, std::nullopt}},
      {"exit 6\n", {6, std::nullopt}},
      {"selfkill 9\n", {std::nullopt, 9}},
      {"selfkill 15\n", {std::nullopt, 15}},
  };
  for (const Case& c : cases) {
    auto child = process::spawn(spec_for(engine(c.script)));
    ASSERT_TRUE(child);
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, c.expected) << c.script;
    EXPECT_TRUE(child->reaped());
    // A second wait answers the same status without touching the reaped pid.
    EXPECT_EQ(*child->wait(), c.expected);
  }
}

TEST_F(ProcessTest, WaitForTimesOutThenKillReaps) {
  auto child = process::spawn(spec_for(engine("sleep 30000\n")));
  ASSERT_TRUE(child);
  const auto start = std::chrono::steady_clock::now();
  auto waited = child->wait_for(150ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(waited);
  EXPECT_FALSE(waited->has_value());
  EXPECT_GE(took, 150ms);
  // The child would end after 30 s: far past the bound, which leaves a busy machine room.
  EXPECT_LT(took, 15s);
  auto polled = child->try_wait();
  ASSERT_TRUE(polled);
  EXPECT_FALSE(polled->has_value());

  auto status = child->kill_and_wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGKILL);
  EXPECT_FALSE(pid_exists(child->pid()));
  // The pid is gone: the child can no longer be signalled through its handle.
  auto again = child->kill(SIGTERM);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().errnum, ESRCH);
}

TEST_F(ProcessTest, WaitForReturnsAsSoonAsTheChildEnds) {
  auto child = process::spawn(spec_for(engine("sleep 100\nexit 4\n")));
  ASSERT_TRUE(child);
  const auto start = std::chrono::steady_clock::now();
  auto waited = child->wait_for(60s);
  ASSERT_TRUE(waited);
  ASSERT_TRUE(waited->has_value());
  EXPECT_EQ((*waited)->code, 4);
  // Far below the wait's whole minute, with room for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(ProcessTest, DroppedChildIsKilledAndReapedUnlessAskedNotTo) {
  pid_t killed_pid = -1;
  {
    auto child = process::spawn(spec_for(engine("sleep 30000\n")));
    ASSERT_TRUE(child);
    killed_pid = child->pid();
  }
  // Reaped, not a zombie: the pid no longer exists at all.
  EXPECT_FALSE(pid_exists(killed_pid));

  pid_t kept_pid = -1;
  {
    process::SpawnSpec spawn_spec = spec_for(engine("sleep 30000\n"));
    spawn_spec.kill_on_drop = false;
    auto child = process::spawn(spawn_spec);
    ASSERT_TRUE(child);
    kept_pid = child->pid();
  }
  // Still running: it ends by this test's own signal, which no drop would send, and not by an
  // earlier one.
  ASSERT_EQ(::kill(kept_pid, SIGUSR2), 0);
  int status = 0;
  const bool ended = testing_support::wait_until(
      [&] { return ::waitpid(kept_pid, &status, WNOHANG) == kept_pid; });
  if (!ended) {
    ::kill(kept_pid, SIGKILL);
    ::waitpid(kept_pid, &status, 0);
  }
  EXPECT_TRUE(ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR2)
      << "the kept child must still run";
}

// A grandchild that holds the output pipe keeps it open after its parent is killed, unless the
// whole process group is killed.
TEST_F(ProcessTest, OwnProcessGroupIsKilledWhole) {
  fs::path program = engine("grandchild 60000 late\ntouch forked\nsleep 60000\n");
  process::SpawnSpec spawn_spec = spec_for(program);
  spawn_spec.own_process_group = true;
  spawn_spec.stdout_mode = process::Output::Pipe;
  auto child = process::spawn(spawn_spec);
  ASSERT_TRUE(child);
  // The child touches "forked" once its grandchild is there.
  ASSERT_TRUE(testing_support::wait_until([&] { return fs::exists(tmp_ / "engine" / "forked"); }));
  json::Value rec = standin_records(program).back();
  EXPECT_EQ(std::stoll(rec.find("pgid")->text), child->pid());

  base::OwnedFd out = child->take_stdout();
  ASSERT_TRUE(child->kill_group(SIGKILL));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_all(std::move(out)), "");  // end of file: nobody holds the pipe any more
  // The grandchild alone would hold it for a minute.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_EQ(child->wait()->signal, SIGKILL);

  auto no_group = process::spawn(spec_for(engine("exit 0\n")));
  ASSERT_TRUE(no_group);
  EXPECT_EQ(no_group->kill_group(SIGKILL).error().errnum, EINVAL);
}

TEST_F(ProcessTest, RunToEndDrainsBothStreamsWithoutStalling) {
  // Far more than a pipe holds on each stream, so reading one after the other would deadlock.
  std::string script = "flood 20000\n";
  for (int i = 0; i < 2000; ++i)
    script += "err error line " + std::to_string(i) + "\n";
  script += "exit 3\n";
  process::SpawnSpec spawn_spec = spec_for(engine(script));
  auto finished = process::run_to_end(spawn_spec);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->status.code, 3);
  EXPECT_GT(finished->out.size(), 1'000'000u);
  EXPECT_EQ(std::count(finished->out.begin(), finished->out.end(), '\n'), 20000);
  EXPECT_EQ(std::count(finished->err.begin(), finished->err.end(), '\n'), 2000);
  EXPECT_TRUE(finished->err.ends_with("error line 1999\n"));

  auto missing = process::run_to_end(spec_for(tmp_ / "absent"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().errnum, ENOENT);
}

}  // namespace
