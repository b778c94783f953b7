#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

// The pidfd system calls through syscall(): glibc 2.36's <sys/pidfd.h> declares them without C
// linkage, so C++ cannot link against it.
namespace process::detail {

inline int pidfd_open(pid_t pid, unsigned flags) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, flags));
}

inline int pidfd_send_signal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

}  // namespace process::detail
