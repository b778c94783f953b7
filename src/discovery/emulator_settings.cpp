#include "discovery/emulator_settings.hpp"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <nx/file_io.hpp>
#include <nx/utf8.hpp>

#include "discovery/names.hpp"

namespace discovery {

namespace {

// The whole file, or nothing when it cannot be opened or read. Only a regular file is read, and
// it is opened without blocking: a FIFO named like a settings file must not hang the search.
std::optional<std::string> read_whole(const std::filesystem::path& file) {
  auto text = nx::read_regular_file(file);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::optional<std::string> game_dir_of_ini_line(std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const auto key = line.substr(0, eq);
  const auto value = line.substr(eq + 1);
  if (key.find("gamedirs") == std::string_view::npos) return std::nullopt;
  if (!key.ends_with("\\path") || value.empty()) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> game_dirs_of_ini(const std::filesystem::path& file) {
  std::vector<std::string> dirs;
  const auto text = read_whole(file);
  if (!text || !nx::is_valid_utf8(*text)) return dirs;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (auto dir = game_dir_of_ini_line(line)) dirs.push_back(std::move(*dir));
  }
  return dirs;
}

std::vector<std::string> game_dirs_of_ryujinx_config(const std::filesystem::path& file) {
  std::vector<std::string> dirs;
  const auto text = read_whole(file);
  if (!text) return dirs;
  // The non-throwing parse gives a discarded value for anything that is not JSON.
  const auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return dirs;
  const auto it = doc.find("game_dirs");
  if (it == doc.end() || !it->is_array()) return dirs;
  for (const auto& element : *it) {
    if (element.is_string()) dirs.push_back(element.get<std::string>());
  }
  return dirs;
}

}  // namespace discovery
