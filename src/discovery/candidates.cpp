#include "discovery/candidates.hpp"

#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "discovery/detail/emulator_settings.hpp"
#include "discovery/detail/names.hpp"
#include "discovery/detail/walk.hpp"

namespace discovery {

namespace fs = std::filesystem;

namespace {

// The emulators that keep their data and configuration in same-named folders, in search order.
constexpr std::array<std::string_view, 6> kEmulators = {"eden", "yuzu",    "citron",
                                                        "suyu", "sudachi", "torzu"};

// An XDG variable counts only when it is set, not empty and absolute.
fs::path xdg_root(const sysenv::Lookup& env, std::string_view variable, const fs::path& fallback) {
  if (const auto value = env(variable); value && value->starts_with('/')) return fs::path(*value);
  return fallback;
}

bool is_regular_file_following_links(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::status(path, ec));
}

// Offers a keys file that exists. The paths of the texts actually added are kept beside the
// list, so the firmware search lists the real folders even when a path is not valid UTF-8.
void push_if_regular(std::vector<std::string>& keys, std::vector<fs::path>& key_paths,
                     const fs::path& path) {
  if (!is_regular_file_following_links(path)) return;
  const auto before = keys.size();
  push_unique(keys, path);
  if (keys.size() != before) key_paths.push_back(path);
}

// A package name names the game when it holds the start shared by the base and update title ids
// (0100152000022000 and 0100152000022800 agree in their first thirteen digits), or the game's title
// in any letter case.
bool names_the_game(const fs::path& package) {
  const std::string name = fold_for_match(path_text(package.filename()));
  return name.find("0100152000022") != std::string::npos ||
         name.find("mario kart 8 deluxe") != std::string::npos;
}

// Offers the firmware folders and archives listed directly in `folder`, in listing order.
void offer_firmware_in(const fs::path& folder, std::vector<std::string>& firmware) {
  if (folder.empty()) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path full = it->path();
    const std::string name = fold_for_match(path_text(full.filename()));
    if (name.find("firmware") == std::string::npos) continue;
    std::error_code stat_ec;
    if (fs::is_directory(fs::status(full, stat_ec)) || name.ends_with(".zip")) {
      push_unique(firmware, full);
    }
  }
}

}  // namespace

CandidatePaths find_candidates() {
  return find_candidates(sysenv::process);
}

CandidatePaths find_candidates(const sysenv::Lookup& env) {
  CandidatePaths found;
  const auto home_value = env("HOME");
  if (!home_value) return found;
  const fs::path home(*home_value);
  const fs::path data_root = xdg_root(env, "XDG_DATA_HOME", home / ".local/share");
  const fs::path config_root = xdg_root(env, "XDG_CONFIG_HOME", home / ".config");

  std::vector<fs::path> key_paths;
  std::vector<std::string> configured_dirs;
  auto add_dirs = [&configured_dirs](std::vector<std::string> dirs) {
    for (auto& dir : dirs)
      configured_dirs.push_back(std::move(dir));
  };

  for (const auto emulator : kEmulators) {
    push_if_regular(found.keys, key_paths, data_root / emulator / "keys" / "prod.keys");
    const fs::path config_dir = config_root / emulator;
    add_dirs(game_dirs_of_ini(config_dir / "qt-config.ini"));
    add_dirs(game_dirs_of_ini(config_dir / "sdl2-config.ini"));
  }

  // Ryujinx always keeps its folder under HOME, whatever the XDG variables say.
  const fs::path ryujinx = home / ".config/Ryujinx";
  push_if_regular(found.keys, key_paths, ryujinx / "system" / "prod.keys");
  add_dirs(game_dirs_of_ryujinx_config(ryujinx / "Config.json"));

  push_if_regular(found.keys, key_paths, home / ".switch/prod.keys");

  for (const auto& dir : configured_dirs) {
    for (const auto& package : walk_packages(fs::path(dir))) {
      if (names_the_game(package)) push_unique(found.gameFolders, package.parent_path());
    }
  }

  for (const auto& keys_file : key_paths) {
    const fs::path parent = keys_file.parent_path();
    offer_firmware_in(parent, found.firmware);
    if (!parent.empty()) offer_firmware_in(parent.parent_path(), found.firmware);
  }
  return found;
}

void push_unique(std::vector<std::string>& list, const fs::path& path) {
  std::string text = path_text(path);
  for (const auto& existing : list) {
    if (existing == text) return;
  }
  list.push_back(std::move(text));
}

}  // namespace discovery
