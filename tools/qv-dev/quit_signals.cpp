#include "quit_signals.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "contract/run_event.hpp"
#include "lib/lib.hpp"
#include "process/thread_start.hpp"

namespace qvdev {

namespace {

// Set by the signal's thread before it ends anything.
std::atomic<bool> quitting{false};

// The signal's own end: its default action, taken on this thread, ends the whole process.
[[noreturn]] void end_by(int signal_number) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

}  // namespace

void end_work_on_quit_signals() {
  sigset_t quit;
  sigemptyset(&quit);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&quit, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &quit, nullptr);
  process::start_detached([quit] {
    int taken = 0;
    while (::sigwait(&quit, &taken) != 0) {
    }
    quitting = true;
    lib::end_work_on_exit(contract::RunEvent::Exit);
    end_by(taken);
  });
}

void stay_while_quitting() {
  if (!quitting) return;
  for (;;)
    ::pause();
}

}  // namespace qvdev
