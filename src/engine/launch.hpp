#pragma once

#include <expected>
#include <optional>
#include <string>

#include "contract/app_handle.hpp"
#include "engine/detail/watcher.hpp"
#include "engine/room_target.hpp"
#include "engine/stop_request.hpp"
#include "native/monitor_perf.hpp"
#include "paths/data_layout.hpp"
#include "process/thread_start.hpp"
#include "settings/settings.hpp"
#include "sysenv/env.hpp"

namespace engine {

// What a launch hands on to the run's supervision; tests shorten the timers.
struct LaunchOptions {
  WatchOptions watch;
  native::MonitorOptions monitor;
  // Where the Lossless.dll search reads QUORVAN_LOSSLESS_DLL and HOME.
  sysenv::Lookup env = sysenv::process;
  // Starts each supervision thread (the pumps, the Native monitor, the watcher); the launch
  // command passes lib::start_thread, which holds them until it has answered.
  process::ThreadStart start_thread = process::start_detached;
};

// Starts the engine `s.engine` for the prepared game and hands it to its supervision. In order:
// reads manifest.json; refuses a room for any engine but the Emulator engine; builds the engine's
// command (writing its configuration, the split-screen mod and Lossless.dll for the Emulator
// engine, the overlay for the Native engine, the data folder for the online engine); writes
// "launch <Native|Compat|Online>: <command>" to the launcher log with the room password masked;
// starts the engine (stdin from the null device, both outputs piped, killed if dropped unwaited);
// empties engine.log; starts the two output pumps, the Native performance monitor, and the
// watcher (each through `options.start_thread`), which from then on is the engine's only owner. The
// online engine's hello and running events are emitted right after the start. Answers the run's
// stop request, or the (translated) text of the first failure; nothing is started then. Blocking; a
// task thread.
[[nodiscard]] std::expected<StopSender, std::string> launch_engine(
    contract::AppHandle& app, const paths::DataLayout& layout, const settings::Settings& s,
    const std::optional<RoomTarget>& room, const LaunchOptions& options = {});

}  // namespace engine
