#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "process/detail/exit_list.hpp"
#include "process/detail/pidfd.hpp"
#include "process/process.hpp"

extern char** environ;

namespace process {

namespace {

// The launcher's environment with the SpawnSpec's entries put in place of inherited ones of the
// same name. The launcher changes its own environment only while it starts, before any other
// thread runs, and sets nothing there for itself that stays (the window's start-up removes what it
// set), so reading `environ` here is safe from any thread and hands the child the user's own.
std::vector<std::string> child_environment(const SpawnSpec& spawn_spec) {
  auto added = [&spawn_spec](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    for (const auto& [n, v] : spawn_spec.env) {
      if (n == name) return true;
    }
    return false;
  };
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!added(*e)) out.emplace_back(*e);
  }
  for (std::size_t i = 0; i < spawn_spec.env.size(); ++i) {
    const auto& [name, value] = spawn_spec.env[i];
    bool replaced_later = false;
    for (std::size_t j = i + 1; j < spawn_spec.env.size(); ++j) {
      if (spawn_spec.env[j].first == name) replaced_later = true;
    }
    if (!replaced_later) out.push_back(name + "=" + value);
  }
  return out;
}

// posix_spawn's two attribute objects, destroyed on every path.
struct SpawnAttrs {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnAttrs() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnAttrs() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnAttrs(const SpawnAttrs&) = delete;
  SpawnAttrs& operator=(const SpawnAttrs&) = delete;
};

// Sets up child descriptor `target` for `mode`; a pipe's read end goes to `read_end`.
int route_output(posix_spawn_file_actions_t& actions, int target, Output mode,
                 base::OwnedFd& read_end, base::OwnedFd& write_end) {
  switch (mode) {
    case Output::Inherit:
      return 0;
    case Output::Null:
      return posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    case Output::Pipe: {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
      read_end.reset(fds[0]);
      write_end.reset(fds[1]);
      return posix_spawn_file_actions_adddup2(&actions, write_end.get(), target);
    }
  }
  return EINVAL;
}

}  // namespace

std::expected<Child, SpawnError> spawn(const SpawnSpec& spawn_spec) {
  SpawnAttrs sa;
  base::OwnedFd out_read, out_write, err_read, err_write;

  int rc = 0;
  if (spawn_spec.stdin_mode == Stdin::Null) {
    rc = posix_spawn_file_actions_addopen(&sa.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (rc == 0) rc = route_output(sa.actions, 1, spawn_spec.stdout_mode, out_read, out_write);
  if (rc == 0) rc = route_output(sa.actions, 2, spawn_spec.stderr_mode, err_read, err_write);
  if (rc == 0 && spawn_spec.cwd) {
    rc = posix_spawn_file_actions_addchdir_np(&sa.actions, spawn_spec.cwd->c_str());
  }
  // Whatever another library opened without O_CLOEXEC stays out of the child too.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&sa.actions, 3);

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (spawn_spec.own_process_group) flags |= POSIX_SPAWN_SETPGROUP;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&sa.attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&sa.attr, &all);
  if (rc == 0 && spawn_spec.own_process_group) rc = posix_spawnattr_setpgroup(&sa.attr, 0);
  if (rc == 0) rc = posix_spawnattr_setflags(&sa.attr, flags);
  if (rc != 0) return std::unexpected(SpawnError{rc});

  const std::string program = spawn_spec.program.string();
  std::vector<char*> argv;
  argv.reserve(spawn_spec.args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : spawn_spec.args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = child_environment(spawn_spec);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // glibc's posix_spawn reports a failed chdir or exec in the child as its return value.
  rc = spawn_spec.search_path
           ? ::posix_spawnp(&pid, program.c_str(), &sa.actions, &sa.attr, argv.data(), envp.data())
           : ::posix_spawn(&pid, program.c_str(), &sa.actions, &sa.attr, argv.data(), envp.data());
  if (rc != 0) return std::unexpected(SpawnError{rc});

  // The child holds its own copies of the write ends; ours must go so readers see end of file.
  out_write.reset();
  err_write.reset();

  // The child is not reaped by anyone yet, so its pid cannot have been reused here.
  base::OwnedFd pidfd(detail::pidfd_open(pid, 0));
  int refused = pidfd ? 0 : errno;
  if (refused == 0 && spawn_spec.ends_with_launcher) {
    refused = detail::list_for_exit(pid, pidfd.get(), spawn_spec.own_process_group);
  }
  if (refused != 0) {
    // With its group, so that nothing it may have started already stays.
    if (!spawn_spec.own_process_group || ::killpg(pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(SpawnError{refused});
  }
  return Child(pid, std::move(pidfd), std::move(out_read), std::move(err_read),
               spawn_spec.kill_on_drop, spawn_spec.own_process_group,
               spawn_spec.ends_with_launcher);
}

}  // namespace process
