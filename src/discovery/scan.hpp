#pragma once

#include <expected>
#include <string>

#include "discovery/detail/records.hpp"

namespace discovery {

// Sorts the packages of the game folder `path` into the game's base, update and DLC and the
// rest, with one problem line per package that cannot be inspected and the missing-package
// messages last. Fails only when `path` is not a readable folder ("The folder does not exist",
// in the active language). Any thread (a blocking-pool job).
std::expected<GameFolderScan, std::string> scan_game_folder(const std::string& path);

}  // namespace discovery
