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

// `{"<subject_key>": subject, "steps": [payloads]}` when `work` is of `kind`, else null.
void write_work(json::Writer& w, const std::optional<RunningWork>& work, WorkKind kind,
                std::string_view subject_key) {
  if (!work || work->kind != kind) {
    w.null();
    return;
  }
  w.begin_object();
  w.key(subject_key);
  w.string(work->subject);
  w.key("steps");
  w.begin_array();
  for (const json::Value& step : work->steps)
    json::write_value(w, step);
  w.end_array();
  w.end_object();
}

}  // namespace

// A page loaded while work runs (the window's page loaded again after its web process ended) saw
// none of the events that came before it: this tells it what runs. The step events queued after
// the record was read may reach the page before this answer, as may those queued shortly before
// it; the page merges both with it (apps/launcher/src/lib/running-work.ts).
Answer running_work(const Request& request) {
  auto state = arg_state(request);
  if (!state) return std::unexpected(state.error());
  const bool engine = engine_runs(**state);
  const std::optional<RunningWork> work = (*state)->work.running();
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

}  // namespace lib::commands
