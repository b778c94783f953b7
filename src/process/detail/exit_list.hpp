#pragma once

#include <sys/types.h>

#include <expected>
#include <functional>
#include <optional>

#include "process/process.hpp"

// The list behind process::end_children_at_exit (process/at_exit.hpp): the running children that
// end with the launcher. One lock holds the list, the exit step's kills and every reap of a listed
// child, so a listed pid always names a child that nobody has reaped yet.
namespace process::detail {

// A reap that never blocks: the child's status, or nullopt while it runs.
using Reap = std::function<std::expected<std::optional<ExitStatus>, WaitError>()>;

// Any thread. Lists a child started with ends_with_launcher, right after its spawn (not reaped
// yet). Answers 0, or the errno that refuses it: ECANCELED once the exit step has begun, or that
// of duplicating its pid file descriptor. A refused child must be killed and reaped by the caller.
[[nodiscard]] int list_for_exit(pid_t pid, int pidfd, bool own_group);

// Any thread. Takes a listed child off the list without reaping it: its owner lets it go while it
// runs. A pid that is not listed is left alone.
void unlist_for_exit(pid_t pid);

// Any thread. Runs `reap` with the list locked; a child that it reaped leaves the list in the same
// hold.
[[nodiscard]] std::expected<std::optional<ExitStatus>, WaitError> reap_listed(pid_t pid,
                                                                              const Reap& reap);

}  // namespace process::detail
