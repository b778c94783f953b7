#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// How many lines of the Native runtime's own log go into engine.log after a run.
inline constexpr std::size_t kNativeTailLines = 300;

// Blocking. The tail of the runtime log `runtime_log` (read whole, strict UTF-8) appended to
// `engine_log` with one line feed, in one write(). Nothing happens when the log cannot be read
// (missing, not a regular file, too large for the memory) or is not UTF-8; an empty log adds one
// empty line. Only a regular file (or a missing one, then created) is written. Write failures are
// ignored. Never waits for a FIFO and never throws.
void append_native_tail(const std::filesystem::path& runtime_log,
                        const std::filesystem::path& engine_log);

}  // namespace engine
