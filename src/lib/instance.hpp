#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "lib/lib.hpp"

// One launcher per data folder: the lock that keeps every other process (a second launcher,
// qv-dev) away from the folder, and the application id that makes a second start on a session
// bus bring the running launcher's window to the front instead.
namespace lib {

// Why this process may not open its data folder.
struct ClaimError {
  // Another process has the folder open now; `text` is then the user's message, translated.
  bool in_use = false;
  std::string text;
};

// Main thread, before anything is written into the data folder (before setup_app, which every
// entry calls after it): resolves the data folder as setup_app does, creates it when it is absent
// and takes its lock for the rest of the process. A refused start has changed no file of the
// folder: its message is worded in the language of the folder's settings, read without writing.
// Calling it again for the same folder answers success.
[[nodiscard]] std::expected<void, ClaimError> claim_data_folder(const StartupEnv& env);

// The application id under which the launcher on this environment's data folder is unique on the
// session bus: `base_id` followed by ".d" and 16 hexadecimal digits of a hash of the folder's
// canonical path, so launchers on two folders never meet and every way of naming one folder (a
// link, "..", a relative QUORVAN_DATA_DIR) meets the same one. Reads the file system only. Any
// thread.
std::string application_id(std::string_view base_id, const StartupEnv& env);

}  // namespace lib
