#include "components/native_engine.hpp"

#include "base/utf8.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "paths/locators.hpp"

namespace components {

std::expected<std::filesystem::path, std::string> ensure_native_engine(
    const paths::DataLayout& layout) {
  if (auto root = paths::find_native_engine(layout)) return *root;
  const std::string dir = base::lossy_utf8(paths::native_engine_dir(layout).native());
  return std::unexpected(
      i18n::fill(i18n::tr("On Linux the Native engine is not downloaded by the app yet: extract "
                          "the AppImage of Lumenforge v{version} (Lumenforge-x86_64.AppImage "
                          "--appimage-extract) and copy the extracted folder to {dir}"),
                 {{"version", paths::kNativeVersion}, {"dir", dir}}));
}

std::filesystem::path dlss_plugin_dir(const paths::DataLayout& layout) {
  return layout.native_dir / "data" / "lumenforge" / "plugins";
}

}  // namespace components
