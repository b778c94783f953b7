#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "lib/app_handle.hpp"
#include "paths/data_layout.hpp"
#include "settings/settings.hpp"

// Entry points of the preparation pipeline and of the components, which the dispatcher's workers
// and commands call. Those modules are not part of this build yet: each entry point fails with a
// text that says so, and the modules replace these declarations with their own when they land.
namespace prepare {

// Runs the whole preparation with the worker's own copies; nothing, or the error that ended it.
[[nodiscard]] std::expected<void, std::string> run(
    lib::AppHandle& app, const paths::DataLayout& layout, const settings::Settings& settings,
    const std::shared_ptr<std::atomic<bool>>& cancel);

}  // namespace prepare

namespace components {

// Installs the component `name`; nothing, or the error that ended it.
[[nodiscard]] std::expected<void, std::string> install(
    lib::AppHandle& app, const paths::DataLayout& layout, std::string_view name,
    const std::shared_ptr<std::atomic<bool>>& cancel);

// The components' status as compact JSON, or an error text.
[[nodiscard]] std::expected<std::string, std::string> status(const paths::DataLayout& layout);

}  // namespace components

namespace lib {

// The text of a command or a piece of work whose subsystem is not in this build yet.
std::string not_available_text(std::string_view what);

}  // namespace lib
