#include "components/status.hpp"

#include <sys/stat.h>

#include <string_view>

#include "base/utf8.hpp"
#include "components/native_engine.hpp"
#include "corvalis/command.hpp"
#include "json/record.hpp"
#include "paths/locators.hpp"

namespace components {

namespace {

// The plugin files that make DLSS usable by the Native engine, tested in this order.
constexpr std::string_view kDlssFiles[] = {"lf_upscaler_dlss.dll", "lf_framegen_dlss.dll",
                                           "nvngx_dlss.dll", "nvngx_dlssg.dll"};

bool regular_file_at(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> path_text(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return base::lossy_utf8(path->native());
}

}  // namespace

ComponentsStatus status(const paths::DataLayout& layout) {
  const std::filesystem::path plugins = dlss_plugin_dir(layout);
  bool dlss = true;
  for (std::string_view file : kDlssFiles) {
    if (!regular_file_at(plugins / file)) {
      dlss = false;
      break;
    }
  }
  ComponentsStatus s;
  s.native_version = std::string(paths::kNativeVersion);
  s.native_engine = path_text(paths::find_native_engine(layout));
  s.native_download_mb = 0;
  s.native_downloadable = false;
  s.dlss_installed = dlss;
  s.dlss_version = "310.9.16";
  s.dlss_download_mb = 73;
  s.dlss_license_url = std::string(kDlssLicenseUrl);
  s.dlss_buildable = false;
  s.online_version = std::string(paths::kOnlineVersion);
  s.online_engine = path_text(paths::find_online_engine(layout));
  s.online_download_mb = 40;
  s.corvalis_signed_in = corvalis::has_account(layout);
  return s;
}

// Written only, with the page's keys in the page's order.
constexpr auto json_record(json::Tag<ComponentsStatus>) {
  using S = ComponentsStatus;
  return json::record<S>("ComponentsStatus", json::Missing::Fail,
                         json::Field{"nativeVersion", &S::native_version},
                         json::Field{"nativeEngine", &S::native_engine},
                         json::Field{"nativeDownloadMb", &S::native_download_mb},
                         json::Field{"nativeDownloadable", &S::native_downloadable},
                         json::Field{"dlssInstalled", &S::dlss_installed},
                         json::Field{"dlssVersion", &S::dlss_version},
                         json::Field{"dlssDownloadMb", &S::dlss_download_mb},
                         json::Field{"dlssLicenseUrl", &S::dlss_license_url},
                         json::Field{"dlssBuildable", &S::dlss_buildable},
                         json::Field{"onlineVersion", &S::online_version},
                         json::Field{"onlineEngine", &S::online_engine},
                         json::Field{"onlineDownloadMb", &S::online_download_mb},
                         json::Field{"corvalisSignedIn", &S::corvalis_signed_in});
}

std::string to_json(const ComponentsStatus& s) {
  return json::to_json(s, json::Style::Compact);
}

}  // namespace components
