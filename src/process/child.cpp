#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "process/detail/exit_list.hpp"
#include "process/detail/pidfd.hpp"
#include "process/process.hpp"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace process {

namespace {

ExitStatus status_of(const siginfo_t& info) {
  ExitStatus status;
  if (info.si_code == CLD_EXITED) {
    status.code = info.si_status;
  } else {
    status.signal = info.si_status;  // CLD_KILLED or CLD_DUMPED
  }
  return status;
}

// waitid on the pid file descriptor. With WNOHANG, answers nullopt while the child runs; with
// WNOWAIT, leaves the ended child to be reaped.
std::expected<std::optional<ExitStatus>, WaitError> wait_pidfd(int pidfd, int flags) {
  for (;;) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info,
                 WEXITED | flags) != 0) {
      if (errno == EINTR) continue;
      return std::unexpected(WaitError{errno});
    }
    if (info.si_pid == 0) return std::nullopt;  // WNOHANG and still running
    return status_of(info);
  }
}

}  // namespace

Child::Child(pid_t pid, base::OwnedFd pidfd, base::OwnedFd out, base::OwnedFd err,
             bool kill_on_drop, bool own_group, bool listed_for_exit)
    : pid_(pid),
      pidfd_(std::move(pidfd)),
      stdout_(std::move(out)),
      stderr_(std::move(err)),
      kill_on_drop_(kill_on_drop),
      own_group_(own_group),
      listed_for_exit_(listed_for_exit) {}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)),
      kill_on_drop_(other.kill_on_drop_),
      own_group_(other.own_group_),
      listed_for_exit_(std::exchange(other.listed_for_exit_, false)),
      status_(std::exchange(other.status_, std::nullopt)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    drop();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
    kill_on_drop_ = other.kill_on_drop_;
    own_group_ = other.own_group_;
    listed_for_exit_ = std::exchange(other.listed_for_exit_, false);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

Child::~Child() {
  drop();
}

void Child::drop() {
  if (pid_ > 0 && pidfd_ && !status_ && kill_on_drop_) {
    (void)kill_and_wait();
  }
  // A child without kill-on-drop keeps running; the kernel reparents it when the launcher ends.
  // Nobody owns it from now on, so the exit step lets it be too. A reaped child has left the list
  // already (its pid may be another listed child's by now).
  if (listed_for_exit_ && !status_ && pid_ > 0) detail::unlist_for_exit(pid_);
  listed_for_exit_ = false;
  pid_ = -1;
  pidfd_.reset();
  stdout_.reset();
  stderr_.reset();
}

std::expected<std::optional<ExitStatus>, WaitError> Child::reap(bool block) {
  if (!listed_for_exit_) return wait_pidfd(pidfd_.get(), block ? 0 : WNOHANG);
  // A listed child is reaped only with the exit list locked, and that lock is never held while
  // waiting: the end is awaited first without reaping, then the zombie is reaped at once.
  if (block) {
    if (auto ended = wait_pidfd(pidfd_.get(), WNOWAIT); !ended) {
      return std::unexpected(ended.error());
    }
  }
  const int pidfd = pidfd_.get();
  return detail::reap_listed(pid_, [pidfd] { return wait_pidfd(pidfd, WNOHANG); });
}

std::expected<ExitStatus, WaitError> Child::wait() {
  for (;;) {
    if (status_) return *status_;
    auto waited = reap(true);
    if (!waited) return std::unexpected(waited.error());
    if (*waited) status_ = **waited;
  }
}

std::expected<std::optional<ExitStatus>, WaitError> Child::try_wait() {
  if (status_) return status_;
  auto waited = reap(false);
  if (!waited) return std::unexpected(waited.error());
  if (*waited) status_ = **waited;
  return status_;
}

std::expected<std::optional<ExitStatus>, WaitError> Child::wait_for(
    std::chrono::milliseconds timeout) {
  if (status_) return status_;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    pollfd pfd{pidfd_.get(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(WaitError{errno});
    }
    if (ready == 0) return std::nullopt;
    return try_wait();
  }
}

std::expected<void, WaitError> Child::kill(int sig) {
  if (status_ || !pidfd_) return std::unexpected(WaitError{ESRCH});
  if (detail::pidfd_send_signal(pidfd_.get(), sig) != 0) {
    return std::unexpected(WaitError{errno});
  }
  return {};
}

std::expected<void, WaitError> Child::kill_group(int sig) {
  if (!own_group_ || pid_ <= 0) return std::unexpected(WaitError{EINVAL});
  if (::killpg(pid_, sig) != 0) return std::unexpected(WaitError{errno});
  return {};
}

std::expected<ExitStatus, WaitError> Child::kill_and_wait() {
  (void)kill(SIGKILL);
  return wait();
}

}  // namespace process
