#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "paths/data_layout.hpp"

namespace components {

// What the System section shows of the three optional components.
struct ComponentsStatus {
  std::string native_version;
  std::optional<std::string> native_engine;  // the runtime's root; absent when none is found
  std::uint64_t native_download_mb = 0;
  bool native_downloadable = false;
  bool dlss_installed = false;
  std::string dlss_version;
  std::uint64_t dlss_download_mb = 0;
  std::string dlss_license_url;
  bool dlss_buildable = false;
  std::string online_version;
  std::optional<std::string> online_engine;  // the install folder; absent until Ryujinx is there
  std::uint64_t online_download_mb = 0;
  bool corvalis_signed_in = false;
};

// NVIDIA's DLSS licence text, which the page opens in the browser.
inline constexpr std::string_view kDlssLicenseUrl =
    "https://github.com/NVIDIA/DLSS/blob/main/LICENSE.txt";

// Looks at the disk only; a test that cannot be made counts as absent. Any thread (the command
// runs it on the blocking pool).
ComponentsStatus status(const paths::DataLayout& layout);

// The record as compact JSON with the page's keys, in the page's order.
std::string to_json(const ComponentsStatus& status);

}  // namespace components
