#include "native/detail/image_state.hpp"

#include <optional>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "json/parser.hpp"
#include "native/detail/patch_stamp.hpp"
#include "paths/file_ops.hpp"
#include "paths/locators.hpp"

namespace native {

namespace {

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto bytes = paths::read_whole_file(path);
  if (!bytes || !base::is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

// The string member `key` of an object, or nothing.
const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  if (value == nullptr || value->kind != json::Value::Kind::String) return nullptr;
  return &value->text;
}

}  // namespace

std::string read_engine_version(const std::filesystem::path& root) {
  const auto text = read_utf8_file(root / "engine" / "ENGINE_VERSION");
  if (!text) return {};
  return std::string(base::text::trim_unicode_space(*text));
}

bool image_up_to_date(const std::filesystem::path& module_dir, const ImageWanted& wanted) {
  const auto module_text = read_utf8_file(module_dir / kModuleJsonFile);
  if (!module_text) return false;
  const auto module = json::parse(*module_text);
  if (!module) return false;
  if (!paths::regular_file_exists(module_dir / kImageFile)) return false;
  if (wanted.engine_version.empty()) return false;
  const std::string* built_for = string_member(*module, "engineVersion");
  if (built_for == nullptr || *built_for != wanted.engine_version) return false;
  const std::string* update = string_member(*module, "update");
  if ((update == nullptr ? std::string_view{} : std::string_view{*update}) != wanted.update) {
    return false;
  }
  const auto stored = paths::read_whole_file(module_dir / kStampFile);
  const std::string stored_stamp = stored ? *stored : patch_stamp({});
  return stored_stamp == wanted.stamp;
}

}  // namespace native
