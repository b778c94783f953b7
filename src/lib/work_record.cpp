#include "lib/work_record.hpp"

#include <utility>

#include "json/parser.hpp"

namespace lib {

namespace {

// The step a `prepare://step` payload is of, or nothing when it names none.
std::optional<std::string> step_id(const json::Value& payload) {
  const json::Value* id = payload.find("id");
  if (id == nullptr || id->kind != json::Value::Kind::String) return std::nullopt;
  return id->text;
}

void record_step(RunningWork& work, json::Value payload) {
  const auto id = step_id(payload);
  if (!id) return;
  for (json::Value& step : work.steps) {
    if (step_id(step) == id) {
      step = std::move(payload);
      return;
    }
  }
  work.steps.push_back(std::move(payload));
}

bool is_done_event(std::string_view name) {
  return name == "prepare://done" || name == "component://done";
}

}  // namespace

std::uint64_t WorkRecord::begin(WorkKind kind, std::string subject) {
  std::lock_guard lock(mutex_);
  number_ = ++last_number_;
  work_ = RunningWork{kind, std::move(subject), {}};
  return number_;
}

void WorkRecord::emit(std::uint64_t number, contract::AppHandle& window, std::string_view name,
                      std::string payload_json) {
  std::lock_guard lock(mutex_);
  if (work_ && number == number_) {
    if (name == "prepare://step") {
      // The workers' own payloads always read; one that did not would only go unrecorded.
      if (auto payload = json::parse(payload_json)) record_step(*work_, std::move(*payload));
    } else if (is_done_event(name)) {
      work_.reset();
    }
  }
  window.emit(name, std::move(payload_json));
}

std::optional<RunningWork> WorkRecord::running() const {
  std::lock_guard lock(mutex_);
  return work_;
}

}  // namespace lib
