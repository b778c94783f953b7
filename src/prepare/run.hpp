#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include "contract/app_handle.hpp"
#include "paths/data_layout.hpp"
#include "settings/settings.hpp"

namespace prepare {

// Preparation thread. Runs the whole preparation with the worker's own copies: the base folders
// and the removal of abandoned conversion files, then the steps keys, firmware, base, update, dlc
// (announced as pending first), the removal of stale converted files, the configuration and
// `manifest.json`, then the engine's own steps. Reports through `prepare://step`; answers nothing,
// or the error text that ended the run.
[[nodiscard]] std::expected<void, std::string> run(
    contract::AppHandle& app, const paths::DataLayout& layout, const settings::Settings& settings,
    const std::shared_ptr<std::atomic<bool>>& cancel);

}  // namespace prepare
