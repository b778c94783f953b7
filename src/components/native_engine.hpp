#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "paths/data_layout.hpp"

namespace components {

// The Native engine's root among the layout's candidate roots, or the message that tells the user
// how to unpack it by hand (the launcher does not download it). Any thread.
[[nodiscard]] std::expected<std::filesystem::path, std::string> ensure_native_engine(
    const paths::DataLayout& layout);

// native/data/lumenforge/plugins: where the Native engine looks for its DLSS plugin files.
// Touches nothing on disk. Any thread.
std::filesystem::path dlss_plugin_dir(const paths::DataLayout& layout);

}  // namespace components
