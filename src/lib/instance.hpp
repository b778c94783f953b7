#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/lib.hpp"

// One launcher per data folder: the lock that keeps every other process (a second launcher,
// qv-dev) away from the folder, and the application id that makes a second start on a session
// bus bring the running launcher's window to the front instead.
namespace lib {

// Why this process may not open its data folder. `text` is the user's message, translated: the
// launcher shows every refusal in a dialog.
struct ClaimError {
  // Another process has the folder open now.
  bool in_use = false;
  // The data folder itself cannot be made or reached: `text` names the part of its path that
  // stopped it and why, worded as for a base folder that cannot be made (paths::BaseDirFailure),
  // and qv-dev ends with status 1 as it does for those. Otherwise the folder is in use, its lock
  // file cannot be used or locking it failed, `text` names what stands in the way and what to do,
  // and qv-dev ends with status 2.
  bool folder = false;
  std::string text;
};

// Main thread, before anything is written into the data folder (before setup_app, which every
// entry calls after it): resolves the data folder as setup_app does, creates it when it is absent
// and takes its lock for the rest of the process. A refused start has changed no file of the
// folder: its message is worded in the language of the folder's settings, read without writing.
// Only a data folder that cannot be made, reached or entered (a file in its place or above it, a
// link to a disk that is not connected, whose target is never made, a folder above it or the
// folder itself that this user may not enter, a path longer than the system takes, also for its
// base folders or lock file, which is refused before any folder is made), a process that has the
// folder open, a lock file that cannot be opened or is no regular file, or a lock that fails with
// an error of its own (EIO, say) refuses the start; where the folder cannot be locked (a file
// system without locks, a read-only folder, a full disk without the lock file) the claim succeeds
// without the lock, and setup_app logs why (see unlocked_note).
// Calling it again for the same folder answers success.
[[nodiscard]] std::expected<void, ClaimError> claim_data_folder(const StartupEnv& env);

// Main thread, when a start ends before the settings are loaded: its message is worded in the
// language of the settings in `settings_file` (read without writing), else of the system's locale.
void use_folder_language(const sysenv::Lookup& lookup, const std::filesystem::path& settings_file);

// Main thread. The heading of the dialog that tells a refused start (claim_data_folder's refusal
// or setup_app's error) above its message: asked for after the refusal, it is in the language the
// refusal chose for its message.
std::string refusal_heading();

// The launcher log's line saying that this process claimed `data_dir` without its lock, and why;
// nullopt when it holds the lock or never claimed the folder. Any thread.
std::optional<std::string> unlocked_note(const std::filesystem::path& data_dir);

// The application id under which the launcher on this environment's data folder is unique on the
// session bus: `base_id` followed by ".d" and 16 hexadecimal digits of a hash of the folder's
// canonical path, so launchers on two folders never meet and every way of naming one folder (a
// link, "..", a relative QUORVAN_DATA_DIR) meets the same one. Reads the file system only. Any
// thread.
std::string application_id(std::string_view base_id, const StartupEnv& env);

}  // namespace lib
