#pragma once

#include <expected>
#include <filesystem>
#include <nx/io_error.hpp>

// File copies of the preparation. Every call runs on the preparation's thread.
namespace prepare {

// Creates `dir` and its missing parents (mode 0777 before the umask); an existing folder is fine.
[[nodiscard]] std::expected<void, nx::IoError> make_dirs(const std::filesystem::path& dir);

// Copies the contents and the permission bits of `source` to `target`, created afresh: whatever
// sat at its name (a file, a link, a FIFO) is replaced, never written through.
[[nodiscard]] std::expected<void, nx::IoError> copy_contents(const std::filesystem::path& source,
                                                             const std::filesystem::path& target);

// Creates the target's folders, deletes any entry at the target (a link itself, never what it
// points at), then copies the contents and the permission bits of `source` into a new file. A
// failed copy still leaves the old target deleted, so a stale key file is never taken for a fresh
// one.
[[nodiscard]] std::expected<void, nx::IoError> copy_file(const std::filesystem::path& source,
                                                         const std::filesystem::path& target);

}  // namespace prepare
