#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace logs {

// The last `count` lines of `text` joined by line feeds, without a line feed after the last. A
// line ends at a line feed; a carriage return right before that line feed goes with it; a final
// line feed does not start an empty line. Any thread.
std::string last_lines(std::string_view text, std::size_t count);

}  // namespace logs
