#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace components {

// Unpacks the gzip tar archive `archive` into the existing folder `into` with the system's `tar`
// (looked up in PATH), run in `into` with no input. Fails with "tar: <system text>" when `tar`
// cannot be started, or with the last lines of its error output (tar_failure_text) when it ends
// with a non-zero status or by a signal; with "Cancelled" when the launcher's end killed it or
// refused to start it (process/at_exit.hpp). Blocks until `tar` has ended. Any thread.
[[nodiscard]] std::expected<void, std::string> unpack_with_tar(const std::filesystem::path& archive,
                                                               const std::filesystem::path& into);

// The last six lines of `stderr_bytes` (as lossy UTF-8) that are not blank, joined by line
// feeds; a carriage return before a line feed is dropped. Empty when there is none. Any thread.
std::string tar_failure_text(std::string_view stderr_bytes);

}  // namespace components
