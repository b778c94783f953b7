#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/io_error.hpp"

// The game files the Native runtime reads, placed in its sandbox's content folder.
namespace native {

// Puts the file `src` at `dst`, creating dst's folder with its missing parents. A target of the
// same length and modification time (seconds and nanoseconds, links followed) is kept as it is;
// otherwise it is deleted and replaced by a hard link to the file `src` names, or, when linking
// fails, by a copy that keeps src's permission bits. A failed copy leaves no partial target.
// Any thread.
[[nodiscard]] std::expected<void, base::IoError> place_content_file(
    const std::filesystem::path& src, const std::filesystem::path& dst);

// The last component of `path` when it names a file: nothing for a path ending in "/", "." or
// "..", so a target built from it never leaves the folder it is joined to. Any thread.
std::optional<std::filesystem::path> content_file_name(const std::filesystem::path& path);

// The file name of each of the manifest's DLC paths as text (bytes that are not UTF-8 become
// U+FFFD), in order, skipping paths without a file name. Any thread.
std::vector<std::string> dlc_target_names(const std::vector<std::string>& dlc);

}  // namespace native
