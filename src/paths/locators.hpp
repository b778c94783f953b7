#pragma once

#include <filesystem>
#include <optional>

#include "paths/data_layout.hpp"

namespace paths {

// True when `path`, following symbolic links, is a regular file. Missing paths, unreadable
// metadata, broken links and directories all answer false. Any thread.
bool regular_file_exists(const std::filesystem::path& path);

// The first of `native_roots` that holds engine/mk8d-engine as a regular file; looked up afresh on
// every call. Any thread.
std::optional<std::filesystem::path> find_native_engine(const DataLayout& layout);

// The online engine's install folder when it holds the regular file Ryujinx; looked up afresh on
// every call. Any thread.
std::optional<std::filesystem::path> find_online_engine(const DataLayout& layout);

// compat_engine_dir/quorvan-room when that folder is known and the path is a regular file (a
// symbolic link to one counts); looked up afresh on every call. Any thread.
std::optional<std::filesystem::path> find_room_server(const DataLayout& layout);

}  // namespace paths
