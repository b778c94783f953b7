#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The sweep of the temporaries that writers cut short (a process killed, or ended with _exit,
// while it wrote) left behind: they would otherwise hold their room for good.
namespace base {

// What a sweep takes from a folder besides TempFile's temporaries (".qv-<16 hex>.tmp|.part"),
// which it always takes.
struct SweepKinds {
  // OutputLock's lock files (".qv-<16 hex>.lock"). Taking one that nobody holds is safe: it is
  // removed while the sweep holds its lock, as its holder removes it, so no two writers can ever
  // hold one name at once; a writer that opened it in that very moment fails as if a writer held
  // it. Only where no writer of this process can be running yet (at start-up).
  bool lock_files = false;
  // Earlier launchers' conversion temporaries: "base-…", "update-…" and "dlc-…" (any case) ending
  // ".part". Only in the folders conversions wrote.
  bool conversion_parts = false;
  // Where the file system cannot lock at all (base::locking_unsupported), the files of these
  // kinds not written (mtime) for at least this long; unset, such a file stays. With no lock to
  // tell a running writer's file from an abandoned one, its age tells: a writer keeps writing
  // until it is done (a download, a conversion) or is done at once (a save). Only at start-up:
  // the sweeps that run while the launcher works keep to the lock, and what grows old meanwhile
  // waits for the next start.
  std::optional<std::chrono::seconds> unlockable_after = std::nullopt;
};

// Tells of each removal and each failure, one line each.
using SweepLog = std::function<void(const std::string&)>;

// Removes from the folder `relative` below the folder `root` the temporaries of `kinds` that no
// writer holds (not from its sub-folders): regular files only, each claimed in this process
// (base::HeldFile) before it is even opened, then opened (for writing where the user may, as a
// network file system grants the lock only on such a descriptor), locked (flock) and removed only
// while its name still holds the file that was locked. A running writer holds a claim and a lock
// on its temporary, so the sweep passes over it, whether the writer is a thread of this process or
// another process; a file that cannot be locked is left alone (but where the file system cannot
// lock at all, one older than `kinds.unlockable_after`), as is every other entry (a folder, a
// link, a FIFO). `root` and the steps of `relative` are followed through links, as the writers'
// paths are, so a folder the user moved elsewhere and linked back is swept; a link at a file's own
// name never is followed. Nothing is swept when `relative` is absolute or climbs with "..". Logs
// each removal, a file it cannot open, lock (other than held; with its age where that kept it) or
// remove, and a folder it cannot open or read (one line; a folder that does not exist is passed
// over in silence). One directory read per folder. Never fails.
void remove_abandoned_temporaries(const std::filesystem::path& root,
                                  const std::filesystem::path& relative, SweepKinds kinds,
                                  const SweepLog& log);

}  // namespace base
