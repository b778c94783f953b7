#pragma once

#include <expected>
#include <filesystem>

#include "base/io_error.hpp"

// File copies of the preparation. Every call runs on the preparation's thread.
namespace prepare {

// Creates `dir` and its missing parents (mode 0777 before the umask); an existing folder is fine.
[[nodiscard]] std::expected<void, base::IoError> make_dirs(const std::filesystem::path& dir);

// Copies the contents and the permission bits of `source` to `target`, created afresh: whatever
// sat at its name (a file, a link, a FIFO) is replaced, never written through.
[[nodiscard]] std::expected<void, base::IoError> copy_contents(const std::filesystem::path& source,
                                                               const std::filesystem::path& target);

// Creates the target's folders, then copies the contents and the permission bits of `source`
// through a temporary of its own, renamed over the target once whole (paths::copy_file_with_mode):
// any entry at the target (a link, a FIFO) is replaced itself, never written through, and a failed
// copy never leaves a partial file at the name. A failed copy deletes the old target as well, so a
// stale key file is never taken for a fresh one. The target is locked for the copy
// (base::OutputLock): while another copy holds it, fails at once with an error that
// base::held_elsewhere recognises. Every other failure names the target's file.
[[nodiscard]] std::expected<void, base::IoError> copy_file(const std::filesystem::path& source,
                                                           const std::filesystem::path& target);

}  // namespace prepare
