#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "components/monotonic_clock.hpp"

namespace components {

// The step callback of an installation: an optional detail and an optional fraction (0 to 1),
// reported as a running state of one step. Called on the installing thread.
using StepCallback =
    std::function<void(std::optional<std::string> detail, std::optional<double> fraction)>;

inline constexpr std::chrono::milliseconds kDownloadProgressInterval{250};

// What the download progress adapter keeps between reports. Set `last` to the clock's now just
// before the download starts.
struct DownloadProgressState {
  StepCallback step;
  MonotonicClock clock = std::chrono::steady_clock::now;
  std::chrono::milliseconds interval = kDownloadProgressInterval;
  std::chrono::steady_clock::time_point last{};
};

// Forwards one download progress report to the step callback as "Downloading from Corvalis:
// {done} of {total} MB" with the fraction 0.9 * done / total (the rest belongs to unpacking).
// Drops a report that comes sooner than `interval` after the last one, except the final one
// (done == total). One thread.
void report_download_progress(DownloadProgressState& state, std::uint64_t done,
                              std::uint64_t total);

}  // namespace components
