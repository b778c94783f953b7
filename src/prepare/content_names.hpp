#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "paths/data_layout.hpp"

// The names of the converted packages in content/base and content/updates. Any thread.
namespace prepare {

// "4.0.1" for 0x170000, "3.0.4" for 0x140000, "1.0.0" for 0, else "v" and the number in decimal.
std::string version_label(std::uint32_t version);

// "dlc-<index>." followed by the source's file name ("nsp" when it has none or it is not UTF-8),
// with every ".nsz" in it (exact case) replaced by ".nsp".
std::string dlc_output_name(std::size_t index, const std::filesystem::path& source);

// Deletes from `folder` the converted packages, stamps and temporary files of earlier runs: the
// regular files (or links to one) whose lower-cased name begins with "base-", "update-" or "dlc-"
// and ends with ".nsp", ".nsp.source" or ".nsp.part", other than the `kept` outputs and their
// stamps and temporary files. Logs each deletion and each failure; never fails.
void remove_stale_content(const std::filesystem::path& folder,
                          std::span<const std::filesystem::path> kept);

// Deletes the temporary files of conversions cut short (a launcher killed mid-way) from the two
// folders that conversions write, content/base and content/updates, rather than let them hold
// their room (see base::remove_abandoned_temporaries): only the launcher's own temporaries, by
// their names, and only those no writer holds, in this process or another. The folders are
// reached through links as the writers reach them (content moved elsewhere and linked back), a
// link at a temporary's own name is never followed, and every other file stays. Logs each
// deletion and each failure; never fails. Start-up sweeps these folders and the others
// (paths/abandoned_temporaries.hpp); a preparation sweeps them again before its conversions start.
void remove_abandoned_conversions(const paths::DataLayout& layout);

}  // namespace prepare
