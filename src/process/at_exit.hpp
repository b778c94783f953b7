#pragma once

// The programs that the launcher's own work starts (the Native setup tool with the compilers it
// runs, the `tar` that unpacks a component) end with the launcher: left running, the next start
// would begin a second one on the same data folder while the first still writes there. Their
// SpawnSpec asks for it (ends_with_launcher); while such a child runs it is listed here, and the
// process's last step before _exit kills every listed one.
//
// That step is what the launcher relies on; a parent-death signal (PR_SET_PDEATHSIG) cannot do the
// job: it is set by the child itself between fork and exec, which posix_spawn offers no hook for,
// it fires when the spawning *thread* ends rather than the process (a worker thread ends long
// before the launcher), and it reaches only the child, not what the child started in its process
// group. A launcher killed outright (SIGKILL, a crash) runs no last step and leaves them running.
//
// Engines, the room server and the online client are not listed: they outlive the launcher (or,
// the room server, are stopped by the exit path itself).

#include <chrono>
#include <cstddef>

namespace process {

// The thread that ends the process, once, right before _exit (the launcher's exit callback, the
// developer driver on a quit signal). From now on a child that should end with the launcher is
// killed as soon as it is started and its spawn fails (ECANCELED). Then kills (SIGKILL) every such
// child that runs, and everything in its process group when it leads one, and waits until each
// has ended or `limit` has passed, so that the folder's lock goes after them; their owners reap
// them. Answers how many children it killed. A child whose owner has reaped it has left the list
// before the reap, so a pid that the system has given to another process meanwhile is never
// signalled.
std::size_t end_children_at_exit(std::chrono::milliseconds limit = std::chrono::seconds(2));

// Any thread. True once end_children_at_exit has begun: an owner whose child ended by a signal
// then knows that the launcher's end killed it.
bool exit_begun();

}  // namespace process
