#include "native/detail/sandbox.hpp"

#include "i18n/tr.hpp"
#include "paths/locators.hpp"

namespace native {

std::expected<NativeRuntime, std::string> locate_runtime(const paths::DataLayout& layout) {
  auto root = paths::find_native_engine(layout);
  if (!root) {
    return std::unexpected(
        std::string(i18n::tr("The Native engine is not on this PC: run the preparation again")));
  }
  return NativeRuntime{std::move(*root), layout.native_dir};
}

std::filesystem::path module_dir(const std::filesystem::path& home) {
  return home / "data" / "lumenforge" / "module";
}

std::filesystem::path content_dir(const std::filesystem::path& home) {
  return home / "data" / "lumenforge" / "content";
}

std::filesystem::path log_file(const std::filesystem::path& home) {
  return home / "data" / "lumenforge" / "log" / "suyu_log.txt";
}

std::filesystem::path overlay_file(const std::filesystem::path& home) {
  return home / "config" / "lumenforge" / "lumenforge_overlay.ini";
}

std::vector<EnvEntry> sandbox_env(const std::filesystem::path& home) {
  return {
      {"LUMENFORGE_APP_NAME", "lumenforge"},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
  };
}

}  // namespace native
