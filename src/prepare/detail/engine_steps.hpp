#pragma once

#include <atomic>
#include <expected>
#include <string>

#include "components/install_corvalis.hpp"
#include "contract/app_handle.hpp"
#include "paths/data_layout.hpp"
#include "settings/settings.hpp"

// The steps a preparation runs after the common ones for the Native engine and for the online
// engine. Unlike the common steps they write no "prepare ... failed" log line: a failing step
// emits its own "error" event (or leaves it to the operation it called) and ends the run with
// the text.
namespace prepare {

// Preparation thread. Announces "native-engine", "native" and (with DLSS chosen) "dlss" as
// pending; looks for the runtime ("native-engine"); recompiles the game for it ("native", reported
// by the recompilation itself); then, with DLSS chosen, explains in the "dlss" step's error how
// DLSS is set up on Linux, which does not fail the run.
[[nodiscard]] std::expected<void, std::string> native_steps(contract::AppHandle& app,
                                                            const paths::DataLayout& layout,
                                                            const settings::Settings& settings,
                                                            const std::atomic<bool>& cancel);

// Preparation thread. Installs Ryujinx Corvalis when it is missing ("online-engine", its progress
// as running events), then fills its data folder with the prepared game, keys and firmware
// ("online"). Neither step is announced. `options` is the installation's (tests point it at a
// local server).
[[nodiscard]] std::expected<void, std::string> online_steps(
    contract::AppHandle& app, const paths::DataLayout& layout, const std::atomic<bool>& cancel,
    const components::CorvalisInstallOptions& options = {});

// The step callback of the online engine's installation: each report becomes a "running" event of
// the step "online-engine" under `label` (already translated) with the reported detail and
// fraction. Called on the installing thread.
components::StepCallback online_engine_progress(contract::AppHandle& app, std::string label);

}  // namespace prepare
