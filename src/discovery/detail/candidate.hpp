#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "discovery/detail/records.hpp"
#include "nx/package.hpp"

// How one inspected package becomes a GameFileCandidate and where the scan places it.
namespace discovery {

// The game's update title id; its base title id is nx::package::kGameTitleId.
inline constexpr std::uint64_t kGameUpdateTitleId = 0x0100152000022800;

// The 4.0.1 update, the version the launcher is tuned for.
inline constexpr std::uint32_t kTunedUpdateVersion = 0x170000;

// Where a candidate goes in the scan's answer.
enum class Placement { Base, Update, Dlc, Other };

// The candidate record of the package at `path`, with `size` read afresh (0 when unreadable).
GameFileCandidate make_candidate(const std::filesystem::path& path,
                                 const nx::package::PackageInfo& info);

// The note shown beside the package: the version warning for an update that is not 4.0.1,
// else the solid-compression remark for a package with a solid NCZ entry, else none.
std::optional<std::string> candidate_note(const nx::package::PackageInfo& info);

// The slot a package belongs to by its kind and title ids; a package without a title id is
// never placed in a slot.
Placement placement_of(const nx::package::PackageInfo& info);

}  // namespace discovery
