#include "process/at_exit.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "base/owned.hpp"
#include "process/detail/exit_list.hpp"
#include "process/detail/pidfd.hpp"

namespace process {

namespace {

// One running child that ends with the launcher. The pid file descriptor is the list's own copy,
// so the exit step can wait for the child after its owner has closed its own.
struct ListedChild {
  pid_t pid = -1;
  base::OwnedFd pidfd;
  bool own_group = false;
};

struct ExitList {
  std::mutex mutex;
  std::vector<ListedChild> children;
  std::atomic<bool> begun{false};
};

// Never destroyed: worker threads may reap their children while the process ends.
ExitList& exit_list() {
  static ExitList* const list = new ExitList;
  return *list;
}

void remove_listed(ExitList& list, pid_t pid) {
  std::erase_if(list.children, [pid](const ListedChild& c) { return c.pid == pid; });
}

// Kills a listed child and its group. Called with the list locked: the child is not reaped, so its
// pid, and with it its group's id, still belong to it.
void kill_listed(const ListedChild& child) {
  if (child.own_group && ::killpg(child.pid, SIGKILL) == 0) return;
  (void)detail::pidfd_send_signal(child.pidfd.get(), SIGKILL);
}

// Waits until every pid file descriptor of `ended` is readable (its process has ended) or the time
// is up.
void wait_for_ends(std::vector<base::OwnedFd> ended, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  while (!ended.empty()) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    std::vector<pollfd> fds;
    for (const base::OwnedFd& fd : ended)
      fds.push_back({fd.get(), POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return;
    for (std::size_t i = fds.size(); i-- > 0;) {
      if (fds[i].revents != 0) ended.erase(ended.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace

namespace detail {

int list_for_exit(pid_t pid, int pidfd, bool own_group) {
  ExitList& list = exit_list();
  std::lock_guard lock(list.mutex);
  if (list.begun.load()) return ECANCELED;
  base::OwnedFd own(::fcntl(pidfd, F_DUPFD_CLOEXEC, 0));
  if (!own) return errno;
  list.children.push_back({pid, std::move(own), own_group});
  return 0;
}

void unlist_for_exit(pid_t pid) {
  ExitList& list = exit_list();
  std::lock_guard lock(list.mutex);
  remove_listed(list, pid);
}

std::expected<std::optional<ExitStatus>, WaitError> reap_listed(pid_t pid, const Reap& reap) {
  ExitList& list = exit_list();
  std::lock_guard lock(list.mutex);
  auto reaped = reap();
  if (reaped && *reaped) remove_listed(list, pid);
  return reaped;
}

}  // namespace detail

std::size_t end_children_at_exit(std::chrono::milliseconds limit) {
  ExitList& list = exit_list();
  std::vector<base::OwnedFd> killed;
  std::size_t count = 0;
  {
    std::lock_guard lock(list.mutex);
    list.begun.store(true);
    count = list.children.size();
    for (const ListedChild& child : list.children) {
      kill_listed(child);
      // Waited for outside the lock, so the owners can reap meanwhile; a copy that cannot be made
      // only leaves that child unawaited.
      base::OwnedFd copy(::fcntl(child.pidfd.get(), F_DUPFD_CLOEXEC, 0));
      if (copy) killed.push_back(std::move(copy));
    }
  }
  wait_for_ends(std::move(killed), limit);
  return count;
}

bool exit_begun() {
  return exit_list().begun.load();
}

}  // namespace process
