#include "lib/detail/commands_work.hpp"

#include <mutex>
#include <optional>
#include <string_view>

#include "json/writer.hpp"
#include "lib/detail/args.hpp"

namespace lib::commands {

namespace {

// True while the last launched engine runs and no stop was asked.
bool engine_runs(AppState& state) {
  std::lock_guard lock(state.engine_stop.mutex);
  const auto& stored = state.engine_stop.value;
  return stored && stored->listening();
}

// `{"<subject_key>": subject, "number": n, "steps": [payloads], "result": done payload or null}`
// when `work` is of `kind`, else null.
void write_work(json::Writer& w, const std::optional<RecordedWork>& work, WorkKind kind,
                std::string_view subject_key) {
  if (!work || work->kind != kind) {
    w.null();
    return;
  }
  w.begin_object();
  w.key(subject_key);
  w.string(work->subject);
  w.key("number");
  w.number(work->number);
  w.key("steps");
  w.begin_array();
  for (const json::Value& step : work->steps)
    json::write_value(w, step);
  w.end_array();
  w.key("result");
  if (work->result) {
    json::write_value(w, *work->result);
  } else {
    w.null();
  }
  w.end_object();
}

}  // namespace

// A page loaded while work runs (the window's page loaded again after its web process ended) saw
// none of the events that came before it: this tells it what runs, or how the last work ended
// when no page has shown that end yet. The step events queued after the record was read may reach
// the page before this answer, as may those queued shortly before it; the page merges both with it
// (apps/launcher/src/lib/running-work.ts).
Answer running_work(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  const bool engine = engine_runs(**state);
  const std::optional<RecordedWork> work = (*state)->work.current();
  json::Writer w(json::Style::Compact);
  w.begin_object();
  w.key("engine");
  w.boolean(engine);
  w.key("preparation");
  write_work(w, work, WorkKind::Preparation, "engine");
  w.key("installation");
  write_work(w, work, WorkKind::Installation, "name");
  w.end_object();
  return w.take();
}

// The page calls it once the user has gone on from an ended work's result, so that a page loaded
// later does not show that result again. Only the ended work of that number goes: a page that
// learnt of older work cannot make newer work be forgotten.
Answer forget_ended_work(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  auto number = arg_unsigned(request, "number");
  if (!number) return std::unexpected(number.error());
  (*state)->work.forget_ended(*number);
  return "null";
}

}  // namespace lib::commands
