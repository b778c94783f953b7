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

// The whole file as UTF-8 text, or nothing when it cannot be read (missing, a folder, no
// permission) or is not valid UTF-8. Any thread.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace lib
