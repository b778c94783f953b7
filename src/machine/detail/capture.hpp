#pragma once

#include <optional>
#include <string>
#include <vector>

namespace machine {

// Runs the system tool `program` (looked up through PATH) with `args`, standard input from the
// null device and standard error discarded, and waits for it without a time limit. Answers its
// standard output (lossy UTF-8, trimmed of white space), or nothing when it could not be started
// or did not exit with status 0. Any thread; blocks.
std::optional<std::string> run_capture(const std::string& program,
                                       const std::vector<std::string>& args);

}  // namespace machine
