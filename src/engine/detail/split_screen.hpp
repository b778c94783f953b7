#pragma once

#include <cstdint>
#include <expected>

#include "base/io_error.hpp"
#include "paths/data_layout.hpp"

namespace engine {

// The update version (4.0.1) whose executable the split-screen patch is made for.
inline constexpr std::uint32_t kSplitScreenUpdate = 0x170000;

// Places the 60 fps split-screen mod when `split60` is on and the update is 4.0.1 (the IPS file
// is written again every time); otherwise removes the mod's folder when it is there, never
// following a link out of it. Returns the input/output error. Any thread.
[[nodiscard]] std::expected<void, base::IoError> apply_split_screen_patch(
    const paths::DataLayout& layout, bool split60, std::uint32_t update_version);

}  // namespace engine
