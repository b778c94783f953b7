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

void record_step(RecordedWork& work, json::Value payload) {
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

// The done payload as the record keeps it. The workers' own payloads always read; one that did not
// still ends the work, as an end that says nothing of how it went.
json::Value done_result(std::string_view payload_json) {
  auto payload = json::parse(payload_json);
  if (!payload || payload->kind != json::Value::Kind::Object) return json::Value::object({});
  return std::move(*payload);
}

}  // namespace

std::uint64_t WorkRecord::begin(WorkKind kind, std::string subject) {
  std::lock_guard lock(mutex_);
  work_ = RecordedWork{kind, ++last_number_, std::move(subject), {}, std::nullopt};
  return work_->number;
}

void WorkRecord::emit(std::uint64_t number, contract::AppHandle& window, std::string_view name,
                      std::string payload_json) {
  std::lock_guard lock(mutex_);
  if (work_ && work_->number == number && !work_->result) {
    if (name == "prepare://step") {
      // The workers' own payloads always read; one that did not would only go unrecorded.
      if (auto payload = json::parse(payload_json)) record_step(*work_, std::move(*payload));
    } else if (is_done_event(name)) {
      work_->result = done_result(payload_json);
    }
  }
  window.emit(name, std::move(payload_json));
}

std::optional<RecordedWork> WorkRecord::current() const {
  std::lock_guard lock(mutex_);
  return work_;
}

bool WorkRecord::forget_ended(std::uint64_t number) {
  std::lock_guard lock(mutex_);
  if (!work_ || work_->number != number || !work_->result) return false;
  work_.reset();
  return true;
}

}  // namespace lib
