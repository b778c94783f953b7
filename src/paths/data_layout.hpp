#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

// Where the launcher keeps its data and where it finds the programs it drives.
namespace paths {

// The pinned component versions; an install folder is "v" followed by the version.
inline constexpr std::string_view kNativeVersion = "0.2.4";
inline constexpr std::string_view kOnlineVersion = "1.10.6";

// The data directory, its fixed sub-paths and the located engines and resources. Built once at
// start-up and never changed; every sub-path is derived from `data_dir`. A plain value: copies are
// independent.
struct DataLayout {
  std::filesystem::path data_dir;
  std::filesystem::path logs_dir;       // data_dir/logs
  std::filesystem::path content_dir;    // data_dir/content, holds manifest.json
  std::filesystem::path base_dir;       // content/base: the converted base game
  std::filesystem::path updates_dir;    // content/updates: the converted update and DLC
  std::filesystem::path compat_dir;     // data_dir/compat: the Emulator engine's user folder
  std::filesystem::path native_dir;     // data_dir/native: the Native engine's sandbox home
  std::filesystem::path engines_dir;    // data_dir/engines: one folder per engine and version
  std::filesystem::path downloads_dir;  // data_dir/downloads
  std::filesystem::path settings_file;  // data_dir/settings.json
  std::vector<std::filesystem::path> native_roots;  // Native engine candidates, in trial order
  std::optional<std::filesystem::path> compat_engine_dir;  // folder holding quorvan-engine
  std::optional<std::filesystem::path> dlss_plugin_src;    // folder holding the DLSS sources
  std::optional<std::filesystem::path> font_file;          // the overlay font

  bool operator==(const DataLayout&) const = default;
};

// The layout with every sub-path derived from `data_dir` and nothing located. Any thread.
DataLayout layout_for_data_dir(const std::filesystem::path& data_dir);

// engines/native/v0.2.4: where the user is told to unpack the Native engine. Any thread.
std::filesystem::path native_engine_dir(const DataLayout& layout);

// engines/online/v1.10.6: the install folder of the online engine. Any thread.
std::filesystem::path online_engine_dir(const DataLayout& layout);

// An independent copy of all fourteen fields, for a task or worker thread. Any thread.
DataLayout clone_data_layout(const DataLayout& layout);

}  // namespace paths
