#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "paths/data_layout.hpp"
#include "sysenv/env.hpp"

namespace paths {

// The running executable's own path as the kernel reports it (/proc/self/exe), or nothing.
std::optional<std::filesystem::path> current_exe();

// The layout for this process: the data directory from QUORVAN_DATA_DIR, XDG_DATA_HOME or HOME
// (made absolute against the working directory when relative), and the engines, font and DLSS
// sources located in the resource directory, beside the executable and in a development tree at or
// above it. Never fails. Main thread, once at start-up.
DataLayout resolve_paths(const std::optional<std::filesystem::path>& resource_dir);

// The same, with the environment and the executable's path passed in.
DataLayout resolve_paths(const std::optional<std::filesystem::path>& resource_dir,
                         const sysenv::Lookup& env,
                         const std::optional<std::filesystem::path>& exe);

}  // namespace paths
