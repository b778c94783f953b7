#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace logs {

// The end of the log file at `path` as UTF-8 text: the whole file, or, when it is longer than
// `window` bytes, the whole lines within its last `window` bytes. Nothing when it cannot be read
// (missing, a folder, no permission, a FIFO or device) or is not valid UTF-8. Any thread.
std::optional<std::string> read_log_tail(const std::filesystem::path& path, std::size_t window);

}  // namespace logs
