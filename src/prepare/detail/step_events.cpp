#include "prepare/detail/step_events.hpp"

#include "base/utf8.hpp"
#include "i18n/tr.hpp"
#include "json/record.hpp"
#include "logs/logs.hpp"

namespace prepare {

namespace {

// The payload of prepare://step. A progress that is not finite is written as null.
struct StepEvent {
  std::string id;
  std::string label;
  std::string state;
  std::optional<std::string> detail;
  std::optional<double> progress;
};

constexpr auto json_record(json::Tag<StepEvent>) {
  return json::record<StepEvent>(
      "StepEvent", json::Missing::Fail, json::Field{"id", &StepEvent::id},
      json::Field{"label", &StepEvent::label}, json::Field{"state", &StepEvent::state},
      json::Field{"detail", &StepEvent::detail}, json::Field{"progress", &StepEvent::progress});
}

}  // namespace

void emit_step(contract::AppHandle& app, std::string_view id, std::string_view label,
               std::string_view state, std::optional<std::string> detail,
               std::optional<double> progress) {
  app.emit("prepare://step",
           json::to_json(StepEvent{std::string(id), std::string(label), std::string(state),
                                   std::move(detail), progress},
                         json::Style::Compact));
}

std::string path_text(const std::filesystem::path& path) {
  return base::lossy_utf8(path.native());
}

std::string report_step_failure(contract::AppHandle& app, std::string_view id,
                                std::string_view label, std::string message) {
  emit_step(app, id, label, "error", message, std::nullopt);
  logs::log_line("prepare " + std::string(id) + " failed: " + message);
  return message;
}

ConversionProgress::ConversionProgress(contract::AppHandle& app, std::string id, std::string label,
                                       components::MonotonicClock clock,
                                       std::chrono::milliseconds interval)
    : app_(&app),
      id_(std::move(id)),
      label_(std::move(label)),
      clock_(std::move(clock)),
      interval_(interval),
      last_(clock_()) {}

void ConversionProgress::operator()(std::uint64_t done, std::uint64_t total,
                                    std::string_view /*entry_name*/) {
  auto now = clock_();
  if (done != total) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_);
    if (elapsed <= interval_) return;
  }
  last_ = now;
  double progress = total == 0 ? 0.0 : static_cast<double>(done) / static_cast<double>(total);
  emit_step(*app_, id_, label_, "running",
            std::string(i18n::tr("Decompressing and checking SHA-256")), progress);
}

ConversionProgress conversion_progress(contract::AppHandle& app, std::string_view id,
                                       std::string_view label) {
  return ConversionProgress(app, std::string(id), std::string(label));
}

void recompile_progress(contract::AppHandle& app, std::string_view state,
                        std::optional<std::string> detail, std::optional<double> progress) {
  emit_step(app, "native", i18n::tr("Recompiling the game (Native engine)"), state,
            std::move(detail), progress);
}

}  // namespace prepare
