#pragma once

#include <filesystem>
#include <optional>

#include "sysenv/env.hpp"

namespace machine {

// Lossless Scaling's Lossless.dll: QUORVAN_LOSSLESS_DLL when it names a regular file, else the
// first Steam library (each Steam root, then the "path" entries of its libraryfolders.vdf) that
// holds steamapps/common/Lossless Scaling/Lossless.dll as a regular file. Any thread.
std::optional<std::filesystem::path> find_lossless_dll(const sysenv::Lookup& env = sysenv::process);

}  // namespace machine
