#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "components/install_corvalis.hpp"
#include "contract/app_handle.hpp"
#include "paths/data_layout.hpp"

namespace prepare {

// Installation thread. Installs the component `name`, compared exactly: "native" (only looks for
// the runtime the user unpacks), "online" (Ryujinx Corvalis, downloaded and unpacked when
// missing) or "dlss" (set up by hand on Linux, so it always ends with the explanation). Reports
// through `prepare://step` events that are never announced; answers the message that ended it.
// Writes nothing to the launcher log besides what the online engine's installation writes.
[[nodiscard]] std::expected<void, std::string> install_component(
    contract::AppHandle& app, const paths::DataLayout& layout, std::string_view name,
    const std::shared_ptr<std::atomic<bool>>& cancel);

// The same with the online engine's installation options (tests point it at a local server).
[[nodiscard]] std::expected<void, std::string> install_component_with(
    contract::AppHandle& app, const paths::DataLayout& layout, std::string_view name,
    const std::shared_ptr<std::atomic<bool>>& cancel,
    const components::CorvalisInstallOptions& options);

}  // namespace prepare
