#pragma once

#include <span>
#include <string_view>

#include "shell/embedded_file.hpp"

namespace app {

// The page's files, generated at build time from the page folder by qv-embed.
extern const std::span<const shell::EmbeddedFile> embedded_ui_files;
// The SHA-256 hash sources of the page's script files, made from the same files.
extern const std::span<const std::string_view> embedded_script_hashes;

}  // namespace app
