#pragma once

// The launcher's one child-process layer. Every program the backend starts (engines, `kill`,
// the setup tool, `tar`, the probing tools, the room server, the online client) goes through
// `process::spawn`, so these rules hold for all of them:
//
// - The program is started with posix_spawn and an explicit argument vector; no shell ever sees
//   an argument, so no argument can change what runs.
// - The child gets exactly standard input, output and error as the SpawnSpec says; every other
//   descriptor is closed in the child (the launcher's own are O_CLOEXEC as well), so a child never
//   holds an engine pipe, a log or a socket of the launcher.
// - The child starts with an empty signal mask and every signal at its default disposition,
//   whatever the launcher's threads have blocked or ignored (GTK and the runtime ignore SIGPIPE).
// - Each child has exactly one owner, the holder of its `Child`, which reaps it by its pid file
//   descriptor. Nothing here waits for "any child" (waitpid(-1)) and nothing touches SIGCHLD, so
//   GLib and WebKit keep reaping their own children and a pid is never reused while its owner may
//   still signal it.
// - A `Child` dropped without having been waited for is killed (SIGKILL) and reaped, unless its
//   SpawnSpec turned that off.
// - A child whose SpawnSpec says so ends with the launcher: the process's last step kills it
//   (process/at_exit.hpp).
//
// Requires Linux 5.4 or later (pidfd_open, waitid on a pid file descriptor).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/owned.hpp"

namespace process {

// Where the child's standard input comes from.
enum class Stdin {
  Null,     // the null device
  Inherit,  // the launcher's own standard input
};

// Where one of the child's output streams goes.
enum class Output {
  Pipe,     // a pipe whose read end the Child hands out (take_stdout / take_stderr)
  Inherit,  // the launcher's own stream
  Null,     // the null device
};

// What to start and how.
struct SpawnSpec {
  // The program. With `search_path` a name without a slash is looked up in the launcher's PATH
  // (as posix_spawnp does); otherwise it is a path, relative ones resolved against `cwd` when set.
  std::filesystem::path program;
  // The arguments after argv[0]. argv[0] is `program` exactly as given.
  std::vector<std::string> args;
  // The child's working folder; the launcher's own when unset. A folder that cannot be entered
  // fails the spawn with chdir's error.
  std::optional<std::filesystem::path> cwd;
  // Environment entries (name, value) added to the launcher's own environment, in this order. An
  // entry replaces every inherited entry of the same name; of two added entries with one name,
  // the later wins.
  std::vector<std::pair<std::string, std::string>> env;
  Stdin stdin_mode = Stdin::Null;
  Output stdout_mode = Output::Inherit;
  Output stderr_mode = Output::Inherit;
  // Kill (SIGKILL) and reap the child when its Child is dropped without a completed wait.
  bool kill_on_drop = true;
  // Start the child as the leader of a new process group (its pgid is its pid), so that
  // Child::kill_group reaches it and everything it starts that stays in the group.
  bool own_process_group = false;
  // The child belongs to the launcher's own work and ends with it: process::end_children_at_exit
  // kills it (its group too, with own_process_group) while it runs. Once that step has begun, the
  // spawn fails with ECANCELED. Engines and servers that outlive the launcher leave it off.
  bool ends_with_launcher = false;
  // Look a slash-free `program` up in PATH.
  bool search_path = false;
};

// Why a child could not be started: the errno of the failed step (exec, chdir, pipe, pidfd), or
// ECANCELED for a child that should end with the launcher once the launcher is ending.
struct SpawnError {
  int errnum = 0;
  // The operating system's text of `errnum` with " (os error N)", in English whatever the locale.
  std::string text() const;
};

// How a child ended.
struct ExitStatus {
  // The exit code (0-255) when the child exited by itself.
  std::optional<int> code;
  // The signal number when a signal ended it.
  std::optional<int> signal;

  bool success() const { return code == 0; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// Why waiting for or signalling a child failed: the errno of the failed call.
struct WaitError {
  int errnum = 0;
  std::string text() const;
};

// One started child process and its sole owner. Move-only. Not thread-safe: one thread at a time
// uses a Child (its owner); pid() and pidfd() may be read from anywhere while it lives.
class Child {
 public:
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Kills and reaps a child that was never waited for, when its SpawnSpec asked for kill-on-drop.
  ~Child();

  pid_t pid() const { return pid_; }
  // The pid file descriptor: readable (POLLIN) once the child has ended. For an owner that waits
  // on several things at once with poll(); reaping still goes through wait()/try_wait().
  int pidfd() const { return pidfd_.get(); }
  // True once a wait has collected the child's status.
  bool reaped() const { return status_.has_value(); }

  // The read end of the child's standard output / error when it was piped, once; afterwards (or
  // for a stream that is not piped) an invalid base::OwnedFd. The caller reads until end of file.
  base::OwnedFd take_stdout() { return std::move(stdout_); }
  base::OwnedFd take_stderr() { return std::move(stderr_); }

  // Blocks until the child has ended, reaps it and answers how it ended. After the child has been
  // reaped, answers the status again.
  [[nodiscard]] std::expected<ExitStatus, WaitError> wait();

  // Like wait(), but gives up after `timeout`: nullopt while the child still runs. The wait is a
  // poll on the pid file descriptor, not a loop of checks.
  [[nodiscard]] std::expected<std::optional<ExitStatus>, WaitError> wait_for(
      std::chrono::milliseconds timeout);

  // Reaps the child when it has ended; nullopt while it runs. Never blocks.
  [[nodiscard]] std::expected<std::optional<ExitStatus>, WaitError> try_wait();

  // Sends `sig` to the child through its pid file descriptor (so never to a reused pid). A child
  // that has ended but is not yet reaped takes the signal without effect. Fails with ESRCH once
  // the child has been reaped.
  [[nodiscard]] std::expected<void, WaitError> kill(int sig);

  // Sends `sig` to the child's process group. Only for a child started with own_process_group;
  // fails with EINVAL otherwise, and with ESRCH when no member of the group is left.
  [[nodiscard]] std::expected<void, WaitError> kill_group(int sig);

  // SIGKILL, then wait(): the child is always reaped. A failed kill is ignored (the child may
  // have ended on its own).
  [[nodiscard]] std::expected<ExitStatus, WaitError> kill_and_wait();

 private:
  friend std::expected<Child, SpawnError> spawn(const SpawnSpec& spawn_spec);
  Child(pid_t pid, base::OwnedFd pidfd, base::OwnedFd out, base::OwnedFd err, bool kill_on_drop,
        bool own_group, bool listed_for_exit);
  void drop();
  // Reaps the child when it has ended, waiting for that first when `block`; nullopt while it
  // runs (never after a blocking call). A child listed for the exit step leaves the list in the
  // same hold of its lock as the reap.
  std::expected<std::optional<ExitStatus>, WaitError> reap(bool block);

  pid_t pid_ = -1;
  base::OwnedFd pidfd_;
  base::OwnedFd stdout_;
  base::OwnedFd stderr_;
  bool kill_on_drop_ = true;
  bool own_group_ = false;
  bool listed_for_exit_ = false;
  std::optional<ExitStatus> status_;
};

// Any thread. Starts the program of `spawn_spec`. Every failure to start it (no such file, not
// executable, a working folder that cannot be entered, no pipe or pidfd) comes back as a value;
// on failure nothing is left running and no descriptor is left open.
[[nodiscard]] std::expected<Child, SpawnError> spawn(const SpawnSpec& spawn_spec);

// What a program that ran to its end left behind.
struct Finished {
  ExitStatus status;
  std::string out;  // everything it wrote to standard output (bytes as written)
  std::string err;  // everything it wrote to standard error
};

// Any thread. Starts `spawn_spec` with standard output and standard error piped (whatever its
// output modes say), reads both to their end at once (so neither pipe can fill and stall the
// child), then waits for the child. Blocks until the child and every process holding its output
// have finished; there is no time limit.
[[nodiscard]] std::expected<Finished, SpawnError> run_to_end(SpawnSpec spawn_spec);

// Any thread. Reads `fd` until end of file into `out`, retrying interrupted reads. Answers false
// when a read failed (what was read so far stays in `out`).
bool read_to_end(int fd, std::string& out);

}  // namespace process
