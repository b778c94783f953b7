#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lib {

// The last `count` lines of `text` joined by line feeds, without a line feed after the last. A
// line ends at a line feed; a carriage return right before that line feed goes with it; a final
// line feed does not start an empty line. Any thread.
std::string last_lines(std::string_view text, std::size_t count);

// The end of the log file at `path` as UTF-8 text: the whole file, or, when it is longer than
// `window` bytes, the whole lines within its last `window` bytes. Nothing when it cannot be read
// (missing, a folder, no permission, a FIFO or device) or is not valid UTF-8. Any thread.
std::optional<std::string> read_log_tail(const std::filesystem::path& path, std::size_t window);

}  // namespace lib
