#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <vector>

// The sizes of the mod list: bytes below each mod folder, walked within bounds.
namespace engine {

// How far the size walks of one mod list may go. The list is answered on the main thread, so a
// mod folder that is a link to a huge tree, to "/" or to a slow network mount must not hold the
// window; and each mod has bounds of its own, so such a mod cannot take the time of the mods
// after it. Past a bound, a mod's size counts only the entries seen.
struct SizeWalkLimits {
  std::uint64_t max_entries = 200'000;  // per mod
  std::chrono::steady_clock::duration per_mod = std::chrono::steady_clock::duration::max();
  std::chrono::steady_clock::duration per_list = std::chrono::steady_clock::duration::max();
};

// The limits list_mods uses: 200,000 entries and half a second per mod, one and a half seconds
// for the whole list.
SizeWalkLimits default_size_walk_limits();

// The bytes below each of `mods` (mod folders, links followed) that are not folders, walked one
// mod after the other. Each walk stops after max_entries entries or when its time is up: per_mod,
// or its even share of what is left of per_list when that is less, so time that one mod leaves
// goes to the mods after it. A walk always lists the mod folder itself, up to the first look at
// the clock. The walk never follows a link below the mod folder (a link counts with its own size)
// and stays on the mod folder's file system (a folder mounted below it counts nothing). Any
// thread.
std::vector<std::uint64_t> walk_mod_sizes(std::span<const std::filesystem::path> mods,
                                          const SizeWalkLimits& limits);

}  // namespace engine
