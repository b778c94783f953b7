#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "paths/data_layout.hpp"
#include "settings/settings.hpp"

// The one-time recompilation of the game for the Native engine, run as a preparation step.
namespace native {

// The step callback: a state ("running", "done" or "error"), an optional detail and an optional
// progress between 0 and 1. Called on the thread that runs `recompile`.
using StepProgress = std::function<void(std::string_view state, std::optional<std::string> detail,
                                        std::optional<double> progress)>;

// Places the prepared game files in the runtime's content folder, then runs the runtime's setup
// tool unless the image in the module folder already fits the engine version, the update and
// the patches. Reports through `progress`; a set `cancel` ends the tool (and every process it
// started) at its next output line with "Cancelled". The tool and its process group end with the
// launcher (process/at_exit.hpp); killed so, or not started because the launcher is ending, it
// ends the recompilation with "Cancelled" too and no "error" step. Answers the error text of a
// failure. Preparation worker thread; blocks until the tool has ended.
[[nodiscard]] std::expected<void, std::string> recompile(const paths::DataLayout& layout,
                                                         const settings::Settings& settings,
                                                         const std::atomic<bool>& cancel,
                                                         const StepProgress& progress);

}  // namespace native
