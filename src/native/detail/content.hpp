#pragma once

#include <filesystem>
#include <vector>

namespace native {

// The entries of content/dlc in the sandbox home whose name has the extension "nsp" (exactly; a
// name whose only dot is its first character has none), sorted by path as raw bytes. A folder
// that is missing or cannot be listed gives nothing; an entry that cannot be read is skipped.
// Any thread.
std::vector<std::filesystem::path> list_dlc_files(const std::filesystem::path& home);

}  // namespace native
