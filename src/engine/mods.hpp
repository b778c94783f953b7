#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/detail/mod_size.hpp"
#include "paths/data_layout.hpp"

// The Emulator engine's mods: every sub-folder of load/0100152000022000 in its user folder is an
// enabled mod; disabled mods wait in load-disabled/0100152000022000, so switching is one rename.
namespace engine {

// The launcher's own split-screen mod, hidden from the mod list in both roots.
inline constexpr std::string_view kSplitScreenMod = "Quorvan 60fps split-screen";

// One mod as the page sees it. Texts are lossy UTF-8.
struct ModEntry {
  std::string name;
  std::string path;
  bool enabled = false;
  std::vector<std::string> kinds;  // which of romfs, exefs, cheats are folders, in that order
  std::uint64_t size = 0;          // bytes of everything below that is not a folder

  bool operator==(const ModEntry&) const = default;
};

// compat_dir/load/0100152000022000. Any thread.
std::filesystem::path enabled_mods_root(const paths::DataLayout& layout);

// compat_dir/load-disabled/0100152000022000. Any thread.
std::filesystem::path disabled_mods_root(const paths::DataLayout& layout);

// Appends one entry per folder of `root` (links followed), skipping the split-screen mod. A root
// that cannot be listed adds nothing; unreadable entries are skipped. Sizes are walked as
// walk_mod_sizes does, within `limits` for the mods of this root. Any thread.
void scan_mods_dir(const std::filesystem::path& root, bool enabled, std::vector<ModEntry>& out,
                   const SizeWalkLimits& limits = {});

// Creates the enabled root (a failure is ignored) and lists the enabled then the disabled mods,
// sorted stably by their Unicode lower-case name in byte order, their sizes walked in that order
// (enabled, then disabled, each root in its listing order) within `limits` for the whole list.
// Never fails. Any thread.
std::vector<ModEntry> list_mods(const paths::DataLayout& layout,
                                const SizeWalkLimits& limits = default_size_walk_limits());

// The mod list as compact JSON. Any thread.
std::string mods_json(const std::vector<ModEntry>& mods);

// Moves the mod `name` into the enabled or the disabled root. `name` is the mod's name as the list
// shows it: a folder whose name is not UTF-8 is found by that lossy form when it is the only mod
// of the source root shown so (several are refused with a translated text naming them). Fails
// with "Invalid name" (translated) for an empty name, "." or "..", or a name holding "/", "\" or
// a NUL byte; with the translated text naming the mod when an entry of that name is already in
// the target root (it is never replaced, and nothing moves); otherwise with the operating
// system's text of creating the target root or of the rename. Any thread.
[[nodiscard]] std::expected<void, std::string> set_mod_enabled(const paths::DataLayout& layout,
                                                               std::string_view name, bool enabled);

}  // namespace engine
