#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.hpp"

// Which patches the recompiled image carries, and which game update it was built for.
namespace native {

// The split-screen patch: the only one, for the two updates the Native engine accepts.
inline constexpr std::string_view kSplit60Patch = "split60";

// The update versions of 4.0.1 and 3.0.4, as the manifest records them.
inline constexpr std::uint32_t kUpdate4_0_1 = 0x170000;
inline constexpr std::uint32_t kUpdate3_0_4 = 0x140000;

// The patches the setup tool is asked for: "split60" when controls.split60 is on and the update
// is 4.0.1 or 3.0.4, else none. Any thread.
std::vector<std::string> active_patches(const settings::Settings& settings,
                                        std::uint32_t update_version);

// The stamp kept beside the image: compact JSON, exactly {"patches":[]} or
// {"patches":["split60"]}, without a line end. Any thread.
std::string patch_stamp(const std::vector<std::string>& patches);

// "4.0.1" or "3.0.4" for those update versions, the empty text for any other. Any thread.
std::string_view expected_update_label(std::uint32_t update_version);

}  // namespace native
