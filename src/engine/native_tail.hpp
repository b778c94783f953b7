#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// How many lines of the Native runtime's own log go into engine.log after a run.
inline constexpr std::size_t NATIVE_TAIL_LINES = 300;

// Any thread. The last `count` lines of `text` joined by line feeds. Lines end at a line feed; a
// carriage return right before it is dropped; a final line feed does not start another line.
std::string last_lines(std::string_view text, std::size_t count);

// Blocking. The tail of the runtime log `runtime_log` (read whole, strict UTF-8) appended to
// `engine_log` with one line feed, in one write(). Nothing happens when the log cannot be read or
// is not UTF-8; an empty log adds one empty line. Write failures are ignored.
void append_native_tail(const std::filesystem::path& runtime_log,
                        const std::filesystem::path& engine_log);

}  // namespace engine
