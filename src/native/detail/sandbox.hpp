#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "paths/data_layout.hpp"

// The Native engine (the Lumenforge runtime) and the sandbox home it and its setup tool run in.
namespace native {

// The located runtime: its folder and the launcher's sandbox home (a copy of
// DataLayout.native_dir).
struct NativeRuntime {
  std::filesystem::path root;
  std::filesystem::path home;

  bool operator==(const NativeRuntime&) const = default;
};

// One environment variable to add to a child's inherited environment: name and value.
using EnvEntry = std::pair<std::string, std::string>;

// The runtime found by paths::find_native_engine, or the (translated) text telling the user to
// run the preparation again. Any thread.
[[nodiscard]] std::expected<NativeRuntime, std::string> locate_runtime(
    const paths::DataLayout& layout);

// home/data/lumenforge/module: the setup tool's output (librecompiled_image.so, module.json) and
// the launcher's stamp quorvan.json. Any thread.
std::filesystem::path module_dir(const std::filesystem::path& home);

// home/data/lumenforge/content: base.nsp, update-3.0.4.nsp and dlc/. Any thread.
std::filesystem::path content_dir(const std::filesystem::path& home);

// home/data/lumenforge/log/suyu_log.txt: the runtime's log. Any thread.
std::filesystem::path log_file(const std::filesystem::path& home);

// home/config/lumenforge/lumenforge_overlay.ini: the settings handed to the runtime. Any thread.
std::filesystem::path overlay_file(const std::filesystem::path& home);

// The variables that point the runtime and its setup tool into the sandbox, in the order they
// are added to the child's environment: LUMENFORGE_APP_NAME, XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_CONFIG_HOME. Any thread.
std::vector<EnvEntry> sandbox_env(const std::filesystem::path& home);

}  // namespace native
