#include "settings/settings_file.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "base/file_io.hpp"
#include "base/quote.hpp"
#include "base/utf8.hpp"
#include "logs/logs.hpp"
#include "settings/settings_json.hpp"

namespace settings {
namespace {

std::filesystem::path with_extension(std::filesystem::path path, const char* extension) {
  path.replace_extension(extension);
  return path;
}

// The most a settings file can hold; anything longer is not one.
constexpr std::size_t kMaxSettingsBytes = 4 * 1024 * 1024;

// The whole file as UTF-8 text, or nothing when it cannot be read for any reason (missing, a
// folder, no permission, not UTF-8, not a regular file, too large).
std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto text = base::read_regular_file(path, kMaxSettingsBytes);
  if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// The path's bytes in double quotation marks, with a quotation mark or a backslash inside it
// preceded by a backslash.
std::string quoted_path(const std::filesystem::path& path) {
  return base::text::quote_debug(path.native(), base::text::QuoteStyle::QuotesOnly);
}

// Moves the unreadable file aside and says so in the launcher log; the log line is written
// even when the move fails, since the reason is still worth knowing.
void set_aside(const std::filesystem::path& path, const std::string& reason) {
  const std::filesystem::path bad = with_extension(path, ".json.bad");
  (void)std::rename(path.c_str(), bad.c_str());
  logs::log_line("settings unreadable (" + reason + "): moved to " + quoted_path(bad) +
                 ", defaults used");
}

Settings apply_fixups(Settings s) {
  if (s.version == 0) s.version = 1;
  if (s.preset.empty()) s.preset = "bilanciato";
  return s;
}

}  // namespace

Settings load_settings(const std::filesystem::path& path) {
  const std::optional<std::string> text = read_utf8_file(path);
  if (!text) return apply_fixups(default_settings());
  auto record = parse_settings_document(*text);
  if (!record) {
    set_aside(path, record.error());
    return apply_fixups(default_settings());
  }
  return apply_fixups(std::move(*record));
}

std::string read_ui_language(const std::filesystem::path& path) {
  const std::optional<std::string> text = read_utf8_file(path);
  if (!text) return {};
  auto record = parse_settings_document(*text);
  return record ? std::move(record->ui.language) : std::string();
}

std::expected<void, base::IoError> write_settings(const std::filesystem::path& path,
                                                  const Settings& record) {
  // Private, because the record holds the room password; written whole through
  // "settings.json.tmp", so a link at either name never receives the password.
  return base::write_file_atomically(path, to_pretty_json(record), base::FileAccess::Private);
}

}  // namespace settings
