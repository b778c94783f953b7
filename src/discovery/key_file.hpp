#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "nx/firmware.hpp"

namespace discovery {

// Reads the key file at `path` line by line into a map from key name to value; a later line
// replaces an earlier one of the same name. Errors, as the user sees them: an open failure is the
// operating system's text alone; a read failure or a line that is not UTF-8 is "i/o error: ...";
// the first malformed line gives its key-file error. Never waits on a pipe or device. Any thread.
std::expected<nx::firmware::KeySet, std::string> read_key_file(const std::filesystem::path& path);

}  // namespace discovery
