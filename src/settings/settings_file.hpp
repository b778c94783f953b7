#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "base/io_error.hpp"
#include "settings/settings.hpp"

namespace settings {

// Main thread, once at start-up. The record kept in the settings file at `path`. Never fails: an
// unreadable file gives the defaults silently; a file that is not a valid record is moved to
// "settings.json.bad" (one log line says why) and gives the defaults. Version 0 becomes 1 and an
// empty preset "bilanciato" on every path; nothing is written back.
Settings load_settings(const std::filesystem::path& path);

// The interface language the settings file at `path` asks for, read without changing anything:
// empty when the file cannot be read or is not a valid record. For a message that must be worded
// before the settings can be loaded (a start refused because another process has the data folder
// open, whose settings file must stay as it is). Any thread.
std::string read_ui_language(const std::filesystem::path& path);

// Main thread only (the temporary file's fixed name relies on it). Writes `record` in its pretty
// form to "settings.json.tmp" (mode 0600, flushed to disk) and renames it over `path`. A failed
// write leaves `path` untouched; a failed rename leaves the complete temporary file behind.
[[nodiscard]] std::expected<void, base::IoError> write_settings(const std::filesystem::path& path,
                                                                const Settings& record);

}  // namespace settings
