#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "lib/app_handle.hpp"
#include "paths/data_layout.hpp"
#include "settings/settings.hpp"

// Entry points of the components, which the dispatcher's workers and commands call. That module
// is not part of this build yet: each entry point fails with a text that says so, and the module
// replaces these declarations with its own when it lands.
namespace components {

// Installs the component `name`; nothing, or the error that ended it.
[[nodiscard]] std::expected<void, std::string> install(
    lib::AppHandle& app, const paths::DataLayout& layout, std::string_view name,
    const std::shared_ptr<std::atomic<bool>>& cancel);

// The components' status as compact JSON, or an error text.
[[nodiscard]] std::expected<std::string, std::string> status(const paths::DataLayout& layout);

}  // namespace components

namespace lib {

// The text of a command or a piece of work whose subsystem is not in this build yet. Inline, so
// the modules below the dispatcher can answer it too.
inline std::string not_available_text(std::string_view what) {
  return std::string(what) + " is not available in this build yet";
}

}  // namespace lib
