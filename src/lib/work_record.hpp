#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/app_handle.hpp"
#include "json/value.hpp"

namespace lib {

// The two kinds of long work that share the busy flag.
enum class WorkKind { Preparation, Installation };

// The work that runs, as a page loaded during it must learn of it: its kind, what it is for (the
// preparation's engine as its setting's text, or the component's name) and the latest
// `prepare://step` payload of each step, in the order in which each step's first event came.
struct RunningWork {
  WorkKind kind = WorkKind::Preparation;
  std::string subject;
  std::vector<json::Value> steps;
};

// The record of the preparation or installation that runs. The worker's events pass through it
// (`emit`) and are handed on to the window under its lock: a copy taken under the same lock
// (`running`) therefore holds exactly the events queued for the page before it, never one that
// comes after, whichever threads meet here.
class WorkRecord {
 public:
  // By the command that has just claimed the busy flag: the record now describes new work.
  // Answers the work's number, which its events carry here.
  std::uint64_t begin(WorkKind kind, std::string subject);

  // Any thread. Records the event `name` of work `number` and queues it on `window`, both under
  // the lock: a step event takes its step's place (a new step joins the end), the work's done
  // event (`prepare://done`, `component://done`) ends the record. An event of other work than the
  // recorded one (it ended, and another began) is only queued.
  void emit(std::uint64_t number, contract::AppHandle& window, std::string_view name,
            std::string payload_json);

  // Any thread. The work that runs, or nothing.
  std::optional<RunningWork> running() const;

 private:
  // Recursive: a window may answer an event by sending a command on the same thread (the tests'
  // windows do, as the page would), and a command that starts work takes this lock again.
  mutable std::recursive_mutex mutex_;
  std::uint64_t last_number_ = 0;
  std::uint64_t number_ = 0;
  std::optional<RunningWork> work_;
};

}  // namespace lib
