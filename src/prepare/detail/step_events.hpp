#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "components/monotonic_clock.hpp"
#include "contract/app_handle.hpp"

// The step events of a preparation or a component installation (`prepare://step`), the failure
// report every common step ends through, and the progress callables that the long operations
// report through.
namespace prepare {

// Any thread. Emits one `prepare://step` event: {"id","label","state","detail","progress"} in
// this order; `detail` null when absent; `progress` null when absent or not finite.
void emit_step(contract::AppHandle& app, std::string_view id, std::string_view label,
               std::string_view state, std::optional<std::string> detail,
               std::optional<double> progress);

// A path as a step's detail shows it: its bytes as UTF-8, with what is not UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

// Any thread. Emits the step `id` as failed (detail `message`, no progress), appends
// "prepare <id> failed: <message>" to the launcher log and answers `message`, so the caller can
// end the run with it.
std::string report_step_failure(contract::AppHandle& app, std::string_view id,
                                std::string_view label, std::string message);

// The shortest gap between two progress events of one package conversion.
inline constexpr std::chrono::milliseconds kConversionProgressInterval{200};

// The progress callable of one package conversion (step `base`, `update` or `dlc`). Each call
// with done == total emits a "running" event with the detail "Decompressing and checking
// SHA-256" and progress done/total (0 when total is 0); any other call emits only when more
// than `interval` whole milliseconds have passed since the last event, or since the callable was
// made for the first one. Called by the conversion on the preparation's thread, after every
// chunk, so a dropped call costs one clock read.
class ConversionProgress {
 public:
  ConversionProgress(contract::AppHandle& app, std::string id, std::string label,
                     components::MonotonicClock clock = std::chrono::steady_clock::now,
                     std::chrono::milliseconds interval = kConversionProgressInterval);

  void operator()(std::uint64_t done, std::uint64_t total, std::string_view entry_name);

 private:
  contract::AppHandle* app_;
  std::string id_;
  std::string label_;
  components::MonotonicClock clock_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point last_;
};

// Makes the progress callable for one package conversion, at the moment that conversion begins.
ConversionProgress conversion_progress(contract::AppHandle& app, std::string_view id,
                                       std::string_view label);

// Preparation thread. Emits one `prepare://step` event of the step "native" with the label
// "Recompiling the game (Native engine)" and the given state, detail and progress. Never fails.
void recompile_progress(contract::AppHandle& app, std::string_view state,
                        std::optional<std::string> detail, std::optional<double> progress);

}  // namespace prepare
