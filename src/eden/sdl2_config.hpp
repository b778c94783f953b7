#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io_error.hpp"
#include "settings/settings.hpp"

// The Emulator engine's config/sdl2-config.ini, kept in line with the launcher's settings.
namespace eden {

// One launcher-owned key of sdl2-config.ini with the value text it gets.
struct IniSetting {
  std::string section;
  std::string key;
  std::string value;

  friend bool operator==(const IniSetting&, const IniSetting&) = default;
};

// The 43 keys the launcher owns, in the order they are written, with their values for `s`
// (42 when the lobby address leaves no web_api_url). `italian` is the active message language,
// which stands in for a system language of "auto". Any thread.
std::vector<IniSetting> sdl2_settings(const settings::Settings& s, bool italian);

// Brings compat_dir/config/sdl2-config.ini in line with `s`, editing it in place: every line the
// launcher does not own keeps its bytes and place (also in a file that is not valid UTF-8); an
// unreadable file counts as empty. Returns the error of creating the config folder (the file is
// then untouched) or of writing the file. Any thread.
[[nodiscard]] std::expected<void, base::IoError> write_sdl2_config(
    const std::filesystem::path& compat_dir, const settings::Settings& s);

}  // namespace eden
