#include "discovery/detail/emulator_settings.hpp"

#include <array>
#include <cstddef>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "discovery/detail/names.hpp"
#include "json/parser.hpp"

namespace discovery {

namespace {

// The whole file, or nothing when it cannot be opened or read. Only a regular file is read, and
// it is opened without blocking: a FIFO named like a settings file must not hang the search.
std::optional<std::string> read_whole(const std::filesystem::path& file) {
  auto text = base::read_regular_file(file);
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
  if (!text || !base::is_valid_utf8(*text)) return dirs;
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
  // A byte order mark may open the file; it is no part of the JSON text.
  std::string_view body = *text;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  const auto doc = json::parse(body);
  if (!doc || doc->kind != json::Value::Kind::Object) return dirs;
  // A key given twice counts with its last value.
  const json::Value* list = doc->find_last("game_dirs");
  if (list == nullptr || list->kind != json::Value::Kind::Array) return dirs;
  for (const json::Value& element : list->items) {
    if (element.kind == json::Value::Kind::String) dirs.push_back(element.text);
  }
  return dirs;
}

}  // namespace discovery
