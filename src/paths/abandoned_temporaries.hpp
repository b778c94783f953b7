#pragma once

#include <chrono>

#include "paths/data_layout.hpp"

// The start-up sweep of what writers cut short left in the data folder.
namespace paths {

// How long a temporary or lock file stays unwritten before a start takes it where the file system
// cannot lock at all: no writer of the launcher leaves its file that long while it runs.
inline constexpr std::chrono::hours kUnlockableAfter{1};

// Main thread, at start-up: after the data folder's lock is held and before any command can start
// a writer. Removes the launcher's own temporaries that no writer holds (base::TempFile's, stale
// OutputLock files, and earlier launchers' conversion parts in content/base and content/updates)
// from every folder a writer of the launcher writes into: the data folder, downloads, content and
// its base and updates, the Emulator engine's config, keys, lossless, firmware and split-screen
// mod folders, the online engine's data folder and the Native engine's overlay and module folders
// (the online engine's per-file firmware folders are swept by their writer). The folders are
// reached as the writers reach them, through links too (a data folder, downloads or content moved
// to a bigger disk and linked back); a link at a temporary's own name is never followed, and every
// other file stays. Where the file system cannot lock at all (a network home without its lock
// service), no lock tells a running writer's file from an abandoned one, and another launcher may
// be running on the folder (whose own lock cannot be taken either): such a file goes once it has
// not been written for `unlockable_after`, and a newer one stays. Logs each removal and each
// failure (a file or a folder it cannot open, a newer file that cannot be locked) in the
// launcher's log; never fails.
void remove_abandoned_temporaries(const DataLayout& layout,
                                  std::chrono::seconds unlockable_after = kUnlockableAfter);

}  // namespace paths
