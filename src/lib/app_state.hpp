#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/stop_request.hpp"
#include "lib/work_record.hpp"
#include "online/room.hpp"
#include "paths/data_layout.hpp"
#include "settings/settings.hpp"

namespace lib {

// A value behind its own lock. Holders lock only to copy, swap or take the value, never across a
// wait, a file access or a call into another module (the room lock alone is held for a whole
// room operation).
template <class T>
struct Locked {
  std::mutex mutex;
  T value;
};

// The application state: one per process, built by start-up and never destroyed, reached by every
// command through the state registry.
struct AppState {
  // The data layout resolved at start-up; never changed, read without a lock.
  paths::DataLayout paths;
  // The cancel request of a preparation or component installation; workers hold their own handle.
  std::shared_ptr<std::atomic<bool>> cancel_requested = std::make_shared<std::atomic<bool>>(false);
  // The current settings; locked only to copy or replace the whole record.
  Locked<settings::Settings> settings;
  // The stop request of the most recently launched engine, or nothing: firing or dropping it asks
  // that engine's watcher to stop it; listening() tells whether it still could.
  Locked<std::optional<engine::StopSender>> engine_stop;
  // The hosted room, or nothing. Its lock is held for a whole host or stop operation; the only
  // lock taken while it is held is the settings lock.
  Locked<std::optional<online::HostedRoom>> room;
  // Busy flag: an engine is being started.
  std::atomic<bool> launching{false};
  // Busy flag: a preparation or a component installation runs.
  std::atomic<bool> preparing{false};
  // What that preparation or installation is, how far its steps have come and how it ended, for a
  // page loaded while it runs or before it showed its end; set by the command that claims the
  // flag, ended by the worker's done event, forgotten once a page has shown that end
  // (forget_ended_work) or other work begins.
  WorkRecord work;
};

// A new state holding `layout` and `settings`, with every flag false and every slot empty.
std::unique_ptr<AppState> make_app_state(paths::DataLayout layout, settings::Settings settings);

}  // namespace lib
