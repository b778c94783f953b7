#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

// The launcher's own log: one plain-text file, one time-stamped line per event, shared by every
// module. Before `init_log` runs, lines are dropped.
namespace logs {

// Where the log reads the time; tests replace it to get fixed time stamps.
using Clock = std::function<std::chrono::system_clock::time_point()>;

// Moves an existing file at `path` aside to "<stem>.old.log", makes `path` the log file and writes
// the first line. Failures are ignored. Main thread, once at start-up.
void init_log(const std::filesystem::path& path);

// Appends "[<seconds since the epoch>] <text>\n" to the log file; never fails, silent before
// `init_log`. Any thread.
void log_line(std::string_view text);

// The current log file, or nothing before `init_log`. Any thread.
std::optional<std::filesystem::path> current_log_path();

// Replaces the clock that stamps the lines (the system clock by default). Any thread.
void set_clock(Clock clock);

}  // namespace logs
