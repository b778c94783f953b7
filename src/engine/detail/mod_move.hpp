#pragma once

#include <filesystem>

// Moving a mod folder between the enabled and the disabled root.
namespace engine {

// Renames `from` to `to` unless something already exists at `to`: the kernel checks and renames
// in one step (RENAME_NOREPLACE), so a folder that appears at `to` after the caller looked is
// never replaced, not even an empty one. On a file system that cannot rename that way, a plain
// rename is made instead (it still refuses a folder that is not empty). Answers 0, or the errno
// of the failure: EEXIST or ENOTEMPTY when `to` is taken, ENOENT when `from` is missing. Any
// thread.
int rename_unless_taken(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace engine
