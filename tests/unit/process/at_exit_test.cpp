// The exit step of the child-process layer: the children that end with the launcher are killed
// with their process groups, the others stay, and a child its owner has reaped is never
// signalled. The step begins once per process and stays begun, so each test runs it in a process
// of its own.
#include "process/at_exit.hpp"

#include <gtest/gtest.h>
#include <linux/sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

#include "background_process.hpp"
#include "own_process.hpp"
#include "process/process.hpp"
#include "processes.hpp"
#include "standin.hpp"
#include "temp_dir.hpp"
#include "within.hpp"

namespace fs = std::filesystem;
using testing_support::Complaints;
using testing_support::expect_in_own_process;
using testing_support::group_members;

namespace {

// A stand-in in its own folder that says it has started (the file "started" beside it), then
// runs `script` and waits for a file that never comes.
fs::path waiting_program(const fs::path& folder, std::string_view script) {
  fs::path program = testing_support::place_standin(folder / "quorvan-engine");
  testing_support::write_script(program, std::string(script) + "touch started\nwait-file never\n");
  return program;
}

process::SpawnSpec quiet_spec(const fs::path& program, bool own_group, bool ends_with_launcher) {
  process::SpawnSpec spawn_spec;
  spawn_spec.program = program;
  // The engine's role wants its game.
  spawn_spec.args = {"base.nsp"};
  spawn_spec.stdout_mode = process::Output::Null;
  spawn_spec.stderr_mode = process::Output::Null;
  spawn_spec.own_process_group = own_group;
  spawn_spec.ends_with_launcher = ends_with_launcher;
  return spawn_spec;
}

bool started(const fs::path& program) {
  return testing_support::wait_for_file(program.parent_path() / "started");
}

std::string killed_by(const std::expected<process::ExitStatus, process::WaitError>& status) {
  if (!status) return "no status: " + status.error().text();
  if (status->signal) return "signal " + std::to_string(*status->signal);
  return "exit code " + std::to_string(status->code.value_or(-1));
}

// Makes a process at `pid` (a copy of this one, which only waits), the leader of a process group
// of the same id. Answers its pid, or -1 with errno.
pid_t process_at(pid_t pid) {
  clone_args args{};
  args.exit_signal = SIGCHLD;
  pid_t wanted[1] = {pid};
  args.set_tid = reinterpret_cast<std::uint64_t>(wanted);
  args.set_tid_size = 1;
  const long made = ::syscall(SYS_clone3, &args, sizeof args);
  if (made == 0) {
    ::setpgid(0, 0);
    for (;;)
      ::pause();
  }
  return static_cast<pid_t>(made);
}

// Whether this process may choose the pid of a new one (it needs CAP_SYS_ADMIN or
// CAP_CHECKPOINT_RESTORE): asked for a pid in use, the system refuses with EEXIST only then.
bool can_choose_pids() {
  const pid_t made = process_at(::getpid());
  return made < 0 && errno == EEXIST;
}

std::string kills_listed_children_and_their_groups() {
  testing_support::TempDir tmp;
  Complaints c;
  // The setup tool's way: a group of its own with a grandchild in it. And a listed child without
  // a group, and an engine-like one that is not listed.
  const fs::path tool = waiting_program(tmp.path() / "tool", "grandchild 600000\n");
  const fs::path lone = waiting_program(tmp.path() / "lone", "");
  const fs::path engine = waiting_program(tmp.path() / "engine", "");
  auto tool_child = process::spawn(quiet_spec(tool, true, true));
  auto lone_child = process::spawn(quiet_spec(lone, false, true));
  auto engine_child = process::spawn(quiet_spec(engine, false, false));
  if (!tool_child || !lone_child || !engine_child) return "a stand-in did not start";
  c.expect(started(tool) && started(lone) && started(engine), "a stand-in did not get going");
  const pid_t group = tool_child->pid();
  c.expect(group_members(group).size() == 2, "the tool's group is not the tool and its grandchild");

  // The tool's owner waits for it on a thread of its own, as the preparation's worker does.
  std::expected<process::ExitStatus, process::WaitError> tool_status;
  std::thread owner([&] { tool_status = tool_child->wait(); });
  c.expect(!process::exit_begun(), "the exit step had begun before it ran");
  const std::size_t ended = process::end_children_at_exit();
  owner.join();

  c.expect(ended == 2, "the exit step killed " + std::to_string(ended) + " children, not 2");
  c.expect(process::exit_begun(), "the exit step is not marked as begun");
  c.expect(killed_by(tool_status) == "signal 9", "the tool ended by " + killed_by(tool_status));
  c.expect(killed_by(lone_child->wait()) == "signal 9", "the lone child was not killed");
  c.expect(testing_support::wait_until([&] { return group_members(group).empty(); }),
           "the tool's grandchild outlived the exit step");
  auto engine_now = engine_child->try_wait();
  c.expect(engine_now && !*engine_now, "the child that is not listed did not stay running");

  // From now on a child that should end with the launcher cannot start; others still can.
  auto late = process::spawn(quiet_spec(tool, true, true));
  c.expect(!late && late.error().errnum == ECANCELED, "a listed child started after the step");
  auto other = process::spawn(quiet_spec(engine, false, false));
  c.expect(other.has_value(), "a child that is not listed could not start after the step");

  // Whatever is left goes: the unlisted children with their Child, a surviving group here.
  if (!group_members(group).empty()) ::killpg(group, SIGKILL);
  return c.text();
}

std::string leaves_a_reaped_childs_pid_alone() {
  testing_support::TempDir tmp;
  Complaints c;
  const fs::path tool = testing_support::place_standin(tmp.path() / "quorvan-engine");
  testing_support::write_script(tool, "exit 3\n");
  auto child = process::spawn(quiet_spec(tool, true, true));
  if (!child) return "the stand-in did not start";
  const pid_t pid = child->pid();
  c.expect(killed_by(child->wait()) == "exit code 3", "the stand-in did not end by itself");

  // Its pid, and the group id that goes with it, now name another process: what the system may
  // do once a pid is free.
  const pid_t stranger = process_at(pid);
  if (stranger < 0) return "no process at the freed pid: " + std::to_string(errno);
  c.expect(testing_support::wait_until([&] { return ::getpgid(stranger) == stranger; }),
           "the stranger does not lead a group of its own");

  const std::size_t ended = process::end_children_at_exit();
  c.expect(ended == 0, "the exit step killed " + std::to_string(ended) + " children, not 0");
  // The stranger is still there to be ended by this SIGTERM, not by the step's SIGKILL.
  ::kill(stranger, SIGTERM);
  int status = 0;
  ::waitpid(stranger, &status, 0);
  c.expect(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM,
           "the process at the reaped child's pid was signalled by the exit step");
  return c.text();
}

TEST(ExitStep, KillsListedChildrenWithTheirGroupsAndLeavesTheOthers) {
  expect_in_own_process(kills_listed_children_and_their_groups);
}

TEST(ExitStep, NeverSignalsTheProcessThatGotAReapedChildsPid) {
  if (!can_choose_pids()) GTEST_SKIP() << "this process may not choose a new process's pid";
  expect_in_own_process(leaves_a_reaped_childs_pid_alone);
}

}  // namespace
