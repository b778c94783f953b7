#include "paths/data_layout.hpp"

#include <string>

namespace paths {
namespace {

std::filesystem::path version_folder(std::string_view version) {
  return std::string("v") + std::string(version);
}

}  // namespace

DataLayout layout_for_data_dir(const std::filesystem::path& data_dir) {
  DataLayout layout;
  layout.data_dir = data_dir;
  layout.logs_dir = data_dir / "logs";
  layout.content_dir = data_dir / "content";
  layout.base_dir = layout.content_dir / "base";
  layout.updates_dir = layout.content_dir / "updates";
  layout.compat_dir = data_dir / "compat";
  layout.native_dir = data_dir / "native";
  layout.engines_dir = data_dir / "engines";
  layout.downloads_dir = data_dir / "downloads";
  layout.settings_file = data_dir / "settings.json";
  return layout;
}

std::filesystem::path native_engine_dir(const DataLayout& layout) {
  return layout.engines_dir / "native" / version_folder(kNativeVersion);
}

std::filesystem::path online_engine_dir(const DataLayout& layout) {
  return layout.engines_dir / "online" / version_folder(kOnlineVersion);
}

DataLayout clone_data_layout(const DataLayout& layout) {
  return layout;
}

}  // namespace paths
