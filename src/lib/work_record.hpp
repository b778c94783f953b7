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

// The last work begun, as a page loaded during it or after its end must learn of it: its kind,
// its number, what it is for (the preparation's engine as its setting's text, or the component's
// name), the latest `prepare://step` payload of each step, in the order in which each step's first
// event came, and, once it has ended, the payload of its done event.
struct RecordedWork {
  WorkKind kind = WorkKind::Preparation;
  std::uint64_t number = 0;
  std::string subject;
  std::vector<json::Value> steps;
  // Nothing while it runs.
  std::optional<json::Value> result;
};

// The record of the preparation or installation that runs, or of the last one that ended until a
// page has shown its end or other work begins: a page whose web process ended before it could
// show that end learns it from here. The worker's events pass through it (`emit`) and are handed
// on to the window under its lock: a copy taken under the same lock (`current`) therefore holds
// exactly the events queued for the page before it, never one that comes after, whichever threads
// meet here.
class WorkRecord {
 public:
  // By the command that has just claimed the busy flag: the record now describes new work, and
  // the end of the earlier work is forgotten. Answers the work's number, which its events carry
  // here.
  std::uint64_t begin(WorkKind kind, std::string subject);

  // Any thread. Records the event `name` of work `number` and queues it on `window`, both under
  // the lock: a step event takes its step's place (a new step joins the end), the work's done
  // event (`prepare://done`, `component://done`) ends the work with its payload as the result. An
  // event of other work than the recorded one (it was forgotten, or another began) is only queued.
  void emit(std::uint64_t number, contract::AppHandle& window, std::string_view name,
            std::string payload_json);

  // Any thread. The work that runs, or the ended work not yet forgotten, or nothing.
  std::optional<RecordedWork> current() const;

  // Any thread. Forgets the recorded work when it is work `number` and has ended; running work and
  // work of another number stay. Answers whether it was forgotten.
  bool forget_ended(std::uint64_t number);

 private:
  // Recursive: a window may answer an event by sending a command on the same thread (the tests'
  // windows do, as the page would), and a command that starts work takes this lock again.
  mutable std::recursive_mutex mutex_;
  std::uint64_t last_number_ = 0;
  std::optional<RecordedWork> work_;
};

}  // namespace lib
