#pragma once

#include <chrono>
#include <filesystem>

#include "contract/app_handle.hpp"
#include "native/exit_signal.hpp"
#include "process/thread_start.hpp"

namespace native {

// The monitor's timing; tests shorten it.
struct MonitorOptions {
  // The pause between two passes over the runtime's log.
  std::chrono::milliseconds poll{500};
};

// Blocks for one Native run, following the runtime's log file `log_path` for its performance
// lines. Emits engine://event {"engine":"quorvan-native","t":"hello"} at once; then every `poll`
// reads what was appended since the last pass (the file is opened, read from the last position
// and closed each pass; a shorter file is read again from its start; a line without its line
// feed waits for the next pass; a line longer than 1 MiB is dropped). Only a regular file is
// read, opened without waiting: anything else in its place is passed over like a missing log.
// The first good performance line is preceded by {"program_id":"0100152000022000","t":"running"},
// once per run; each gives a "perf" event (perf_event). Ends, emitting nothing more, at the first
// pause in which `exit_rx` fires or its sender is dropped. No failure ends it or is reported; a
// pass that throws is passed over. Blocking thread; never the main thread.
void monitor_perf(contract::AppHandle& app, std::filesystem::path log_path, ExitReceiver exit_rx,
                  MonitorOptions options = {});

// Any thread. Runs monitor_perf on a thread of its own, started by `start_thread`. `app` must
// outlive it.
void start_monitor(contract::AppHandle& app, std::filesystem::path log_path, ExitReceiver exit_rx,
                   MonitorOptions options = {},
                   const process::ThreadStart& start_thread = process::start_detached);

}  // namespace native
