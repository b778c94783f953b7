#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "nx/pfs0.hpp"

// The two per-game files of the engine's data folder, in the engine's own format: updates.json
// (the update package) and dlc.json (each DLC package with its NCA entries).
namespace corvalis {

// One NCA entry of a DLC package as dlc.json lists it.
struct DlcNca {
  std::string path;  // "/" and the entry's name in ASCII lower case
  std::uint64_t title_id = 0;
  bool operator==(const DlcNca&) const = default;
};

// One element of dlc.json.
struct DlcPackage {
  std::vector<DlcNca> nca_list;
  std::string path;  // the package's path, lossy UTF-8
  bool operator==(const DlcPackage&) const = default;
};

// The entries of a package's PFS0 table, in table order, whose ASCII-lower-cased name ends with
// ".nca" but not ".cnmt.nca", each under `title_id`. Any thread.
std::vector<DlcNca> dlc_nca_entries(std::span<const nx::pfs0::Pfs0Entry> entries,
                                    std::uint64_t title_id);

// The dlc.json element of the DLC package `package`: its title id from the package inspector,
// then its PFS0 entry table read again through an 8 KiB buffer. Fails with the inspector's text,
// "No title id in {file}" (translated), the operating system's text when the package cannot be
// opened again, or the container text of a bad header. Blocking.
[[nodiscard]] std::expected<DlcPackage, std::string> inspect_package(
    const std::filesystem::path& package);

// updates.json: {"paths": [update], "selected": update}, two-space indentation, no final line
// feed. Any thread.
std::string updates_json(const std::string& update);

// dlc.json: the array of the packages' elements ("[]" when there are none), keys ascending, two
// spaces of indentation, title ids as unsigned integers, no final line feed. Any thread.
std::string dlc_json(const std::vector<DlcPackage>& packages);

}  // namespace corvalis
