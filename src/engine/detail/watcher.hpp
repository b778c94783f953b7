#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "contract/app_handle.hpp"
#include "engine/stop_request.hpp"
#include "native/exit_signal.hpp"
#include "process/process.hpp"
#include "process/thread_start.hpp"

namespace engine {

// The timings and the tool of the watcher; tests shorten them.
struct WatchOptions {
  // How long a stopped engine has to close after `kill -TERM` returned.
  std::chrono::milliseconds grace{10'000};
  // The termination tool, looked up in PATH unless it holds a slash.
  std::string kill_program = "kill";
  // The clock that measures the run's time at its end; tests fix it, so a run's length does not
  // depend on how long a busy machine takes to start and reap the engine.
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// Blocks until the engine `child` has ended and its end is reported; the watcher is the child's
// only owner and its only reaper. In this order:
// 1. Waits for the end of the engine or the stop request (fired, or its sender dropped),
//    whichever comes first; from then on the stop request no longer listens.
// 2. Stopped: runs `kill -TERM <pid>` (send_terminate), gives the engine `grace` to end, then
//    logs "engine did not close in 10 s: killed", kills it (SIGKILL) and reaps it.
// 3. Native run (`exit_tx` set): fires the exit signal, then appends the last 300 lines of
//    `runtime_log` (read as strict UTF-8; skipped when that fails) to `engine_log`.
// 4. Logs "engine exited: Some(N)" / "engine exited: None", with " (stopped)" for a stopped run,
//    and emits engine://exit: the exit code unless the run was stopped or ended by a signal, and
//    the message for the user (exit_message), `start` giving the run time.
// Blocking thread; never the main thread.
void watch_engine(process::Child child, StopReceiver stop_rx,
                  std::optional<native::ExitSender> exit_tx,
                  std::optional<std::filesystem::path> runtime_log,
                  std::filesystem::path engine_log, std::chrono::steady_clock::time_point start,
                  contract::AppHandle& app, const WatchOptions& options = {});

// Any thread. Runs watch_engine on a thread of its own, started by `start_thread`. `app` must
// outlive it.
void start_watcher(process::Child child, StopReceiver stop_rx,
                   std::optional<native::ExitSender> exit_tx,
                   std::optional<std::filesystem::path> runtime_log,
                   std::filesystem::path engine_log, std::chrono::steady_clock::time_point start,
                   contract::AppHandle& app, WatchOptions options = {},
                   const process::ThreadStart& start_thread = process::start_detached);

// Blocking. Runs `<kill_program> -TERM <pid>` with the launcher's own standard streams and waits
// for it; its result, and a tool that cannot be started, are ignored.
void send_terminate(pid_t pid, const std::string& kill_program = "kill");

// Any thread. The message for the user at the end of a run, or nothing: only for a run that was
// not stopped and ended with an exit code other than 0. Code 6 is the keys message; other codes
// read "closed with code" after more than 7 whole seconds, else "closed right away". Translated.
std::optional<std::string> exit_message(std::optional<int> code, bool stopped,
                                        std::chrono::seconds elapsed);

}  // namespace engine
