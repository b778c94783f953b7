#include "native/image_state.hpp"

#include <unistd.h>

#include <nx/file_io.hpp>
#include <nx/text.hpp>
#include <nx/utf8.hpp>
#include <optional>

#include "json/parser.hpp"
#include "native/patch_stamp.hpp"
#include "native/pipe_text.hpp"
#include "paths/locators.hpp"

namespace native {

namespace {

// The whole regular file; nothing when it cannot be opened or read. A FIFO or device named like
// one of these files is refused rather than waited on.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  auto fd = nx::open_regular_for_read(path);
  if (!fd) return std::nullopt;
  std::string bytes;
  const bool ok = read_to_end(*fd, bytes);
  ::close(*fd);
  if (!ok) return std::nullopt;
  return bytes;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes || !nx::is_valid_utf8(*bytes)) return std::nullopt;
  return bytes;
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
  return std::string(nx::text::trim_unicode_space(*text));
}

bool image_up_to_date(const std::filesystem::path& module_dir, const ImageWanted& wanted) {
  const auto module_text = read_utf8_file(module_dir / MODULE_JSON_FILE);
  if (!module_text) return false;
  const auto module = json::parse(*module_text);
  if (!module) return false;
  if (!paths::regular_file_exists(module_dir / IMAGE_FILE)) return false;
  if (wanted.engine_version.empty()) return false;
  const std::string* built_for = string_member(*module, "engineVersion");
  if (built_for == nullptr || *built_for != wanted.engine_version) return false;
  const std::string* update = string_member(*module, "update");
  if ((update == nullptr ? std::string_view{} : std::string_view{*update}) != wanted.update) {
    return false;
  }
  const auto stored = read_whole_file(module_dir / STAMP_FILE);
  const std::string stored_stamp = stored ? *stored : patch_stamp({});
  return stored_stamp == wanted.stamp;
}

}  // namespace native
