#include "settings/settings_json.hpp"

#include <utility>

#include "json/parser.hpp"

namespace settings {
namespace {

std::expected<Settings, std::string> read_text(std::string_view text, bool whole) {
  auto prefix = json::parse_prefix(text);
  if (!prefix) return std::unexpected(prefix.error().text());
  auto record = json::from_value<Settings>(prefix->value);
  if (!record) return std::unexpected(record.error().text());
  if (whole) {
    if (auto rest = json::expect_only_whitespace(text, prefix->end); !rest) {
      return std::unexpected(rest.error().text());
    }
  }
  return std::move(*record);
}

}  // namespace

std::expected<Settings, std::string> parse_settings(std::string_view text) {
  return read_text(text, false);
}

std::expected<Settings, std::string> parse_settings_document(std::string_view text) {
  return read_text(text, true);
}

std::expected<Settings, std::string> from_value(const json::Value& value) {
  auto record = json::from_value<Settings>(value);
  if (!record) return std::unexpected(std::move(record.error().message));
  return std::move(*record);
}

std::expected<Engine, std::string> engine_from_value(const json::Value& value) {
  auto engine = json::from_value<Engine>(value);
  if (!engine) return std::unexpected(std::move(engine.error().message));
  return *engine;
}

std::string to_pretty_json(const Settings& s) {
  return json::to_json(s, json::Style::Pretty);
}

std::string to_compact_json(const Settings& s) {
  return json::to_json(s, json::Style::Compact);
}

}  // namespace settings
