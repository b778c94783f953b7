#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "paths/data_layout.hpp"
#include "paths/manifest.hpp"

namespace corvalis {

// The game folder under the data folder is always named after the base game.
inline constexpr std::string_view kGameTitleIdText = "0100152000022000";

// One installed firmware file as the data folder names it.
struct FirmwareNca {
  // The source name (lossy UTF-8) up to its first "." plus ".nca": x.cnmt.nca becomes x.nca.
  std::string name;
  // The source file in the emulator's registered firmware folder.
  std::filesystem::path path;
  bool operator==(const FirmwareNca&) const = default;
};

// The firmware files among the entry names `names` of `folder`, in their order: every name whose
// extension (after the last ".") is "nca" in any case; a name whose only "." leads it, and "..",
// have none. Of two names that give one FirmwareNca name, the first is kept. Any thread.
std::vector<FirmwareNca> list_firmware_ncas(const std::filesystem::path& folder,
                                            std::span<const std::string> names);

// Lays out the engine's data folder D = data_dir/online from what the preparation placed in the
// emulator user folder E = compat_dir and from `manifest`:
// - D, and the markers corvalis_setup_done ("1") and corvalis_patchnote_version ("1.10.6"), each
//   written only when nothing is at its name;
// - E/keys/prod.keys and title.keys copied to D/system when they are regular files;
// - D/bis/system/Contents/registered/<name>/00 for every firmware NCA of
//   E/nand/system/Contents/registered: hard-linked, or copied when the link fails, and only when
//   nothing is at 00 yet; entries named after no current NCA are removed (links unlinked, never
//   followed);
// - D/games/0100152000022000/updates.json and dlc.json, rewritten in place.
// The first failure ends it with its text (the operating system's, a firmware message, or a DLC
// package's); what was written before stays. One layout runs at a time in the process: a launch,
// a preparation and open_online_client may all ask for one. Blocking.
[[nodiscard]] std::expected<void, std::string> setup_data_dir(const paths::DataLayout& layout,
                                                              const paths::Manifest& manifest);

}  // namespace corvalis
