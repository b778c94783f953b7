#pragma once

#include <filesystem>

#include "base/owned.hpp"
#include "contract/app_handle.hpp"
#include "process/thread_start.hpp"

namespace engine {

// Blocks until `stream` (the read end of an engine's standard output or error) ends, turning
// every line into events:
// - a structured line ("QV> " and one JSON value) becomes one engine://event with the relayed
//   value, and nothing else;
// - any other line (empty ones included) is appended with a line feed to `engine_log`, in one
//   write() so other appenders never split it, and emitted as engine://log.
// Lines end at a line feed, or at the end of the stream; there is no length limit. Bytes that are
// not UTF-8 become U+FFFD; every carriage return and line feed at the end of a line is dropped.
// `engine_log` is opened for appending (created, mode 0666) when it is a regular file or missing,
// without ever waiting; when it cannot be opened (a FIFO or device in its place included), the
// lines are only emitted. A read error ends the pump like the end of the stream. No exception
// leaves it: after one, the rest of the stream is read and dropped. It emits nothing at its end.
// Blocking thread; never the main thread.
void pump_output(contract::AppHandle& app, base::OwnedFd stream,
                 const std::filesystem::path& engine_log);

// Any thread. Runs pump_output on a thread of its own, started by `start_thread`. `app` must
// outlive it.
void start_pump(contract::AppHandle& app, base::OwnedFd stream, std::filesystem::path engine_log,
                const process::ThreadStart& start_thread = process::start_detached);

// Any thread. Blocks until no pump started by start_pump runs any more (the developer driver waits
// for the last lines of an engine this way).
void wait_for_pumps();

}  // namespace engine
