#pragma once

#include <limits.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/io_error.hpp"

// Small whole-file operations shared by the modules that edit the engines' files.
namespace paths {

// The longest path the system takes, in bytes (PATH_MAX counts the final NUL), and the longest
// name of one part of a path (NAME_MAX, which no Linux file system goes beyond).
inline constexpr std::size_t kLongestPath = PATH_MAX - 1;
inline constexpr std::size_t kLongestName = NAME_MAX;

// mkdir -p with mode 0777 before the umask: existing folders are fine; any other failure (a file
// in the way, no permission) is returned as the operating system reported it. A path longer than
// kLongestPath, or with a name longer than kLongestName, is refused (ENAMETOOLONG) before any
// folder is made: the system would refuse it too, but only after making the folders above a name
// too long. Any thread.
[[nodiscard]] std::expected<void, base::IoError> create_dir_all(const std::filesystem::path& dir);

// The whole content of a regular file. The file is opened without blocking, so a FIFO or device
// in its place fails instead of hanging. Any thread.
[[nodiscard]] std::expected<std::string, base::IoError> read_whole_file(
    const std::filesystem::path& file);

// Writes `bytes` as the whole content of `file` (mode 0666 before the umask) through a temporary
// of this write's own renamed over it (base::write_file_atomically): a link or FIFO at the name is
// replaced, never written through, a failed write leaves the older file as it was, and two writers
// at once leave one's whole content. A failure names the file. Any thread.
[[nodiscard]] std::expected<void, base::IoError> write_whole_file(const std::filesystem::path& file,
                                                                  std::string_view bytes);

// Copies the regular file `from` over `to` with the permission bits of `from`: the bytes are
// written to a temporary of this copy's own (base::TempFile) that is then renamed over `to`, so
// `to` is either the old file or one whole copy, also when two copies run at once. When `to`
// already is `from` (same device and inode, a hard link left behind for example), nothing is
// written and the source is left intact. A failure names the file ("<to's name>: <system text>").
// Any thread.
[[nodiscard]] std::expected<void, base::IoError> copy_file_with_mode(
    const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `path` and, when it is a folder, everything below it. A symbolic link is removed
// itself and never followed, also one that points at a folder. Stops at the first failure and
// returns it. Any thread.
[[nodiscard]] std::expected<void, base::IoError> remove_tree(const std::filesystem::path& path);

// `text` cut at each line feed; a carriage return just before a line feed goes with it, and a
// line feed at the very end yields no final empty line. Any thread.
std::vector<std::string> split_lines(std::string_view text);

}  // namespace paths
