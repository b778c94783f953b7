#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The game folders that the user's emulators name in their own settings files.
namespace discovery {

// The folder named by one line of a Qt- or SDL-style settings file: the value of a line whose
// untrimmed key holds "gamedirs" and ends with "\path", when that value is not empty.
std::optional<std::string> game_dir_of_ini_line(std::string_view line);

// Every folder that the settings file names, in file order; nothing when the file is missing,
// unreadable or not UTF-8.
std::vector<std::string> game_dirs_of_ini(const std::filesystem::path& file);

// The text elements of the `game_dirs` array of a Ryujinx Config.json, in array order; nothing
// when the file is missing, unreadable or not JSON of that shape.
std::vector<std::string> game_dirs_of_ryujinx_config(const std::filesystem::path& file);

}  // namespace discovery
