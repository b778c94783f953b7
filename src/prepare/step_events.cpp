#include "prepare/step_events.hpp"

#include <charconv>
#include <cmath>

#include "i18n/tr.hpp"
#include "json/writer.hpp"
#include "logs/logs.hpp"

namespace prepare {

namespace {

// The shortest text that reads back as `value`; any JSON number is fine for the page.
std::string number_text(double value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

void emit_step(contract::AppHandle& app, std::string_view id, std::string_view label,
               std::string_view state, std::optional<std::string> detail,
               std::optional<double> progress) {
  json::Writer w(json::Style::Compact);
  w.begin_object();
  w.key("id");
  w.string(id);
  w.key("label");
  w.string(label);
  w.key("state");
  w.string(state);
  w.key("detail");
  w.string_or_null(detail);
  w.key("progress");
  if (progress && std::isfinite(*progress)) {
    w.raw_number(number_text(*progress));
  } else {
    w.null();
  }
  w.end_object();
  app.emit("prepare://step", w.take());
}

std::string report_step_failure(contract::AppHandle& app, std::string_view id,
                                std::string_view label, std::string message) {
  emit_step(app, id, label, "error", message, std::nullopt);
  logs::log_line("prepare " + std::string(id) + " failed: " + message);
  return message;
}

ConversionProgress::ConversionProgress(contract::AppHandle& app, std::string id, std::string label,
                                       MonotonicClock clock, std::chrono::milliseconds interval)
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
