#include "base/temp_sweep.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "base/ascii_text.hpp"
#include "base/io_error.hpp"
#include "base/owned.hpp"
#include "base/temp_file.hpp"
#include "base/utf8.hpp"

namespace base {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// "<output>.part" of earlier launchers' conversions, whose outputs begin with "base-", "update-"
// or "dlc-". A user's "notes.part" or "movie.mkv.part" is neither.
bool is_conversion_part(std::string_view name) {
  const std::string lower = text::ascii_lower(lossy_utf8(name));
  const bool output =
      lower.starts_with("base-") || lower.starts_with("update-") || lower.starts_with("dlc-");
  return output && lower.ends_with(".part");
}

// How the log names what `name` is when the sweep takes such files, else nullptr.
const char* swept_kind(std::string_view name, const SweepKinds& kinds) {
  if (is_temp_name(name)) return "temporary file";
  if (kinds.lock_files && is_lock_name(name)) return "lock file";
  if (kinds.conversion_parts && is_conversion_part(name)) return "temporary file";
  return nullptr;
}

// The folder `relative` below `root_fd`, every step opened without following a link; an invalid
// descriptor when any step is missing, no folder, a link, absolute or "..".
OwnedFd open_below(int root_fd, const std::filesystem::path& relative) {
  if (relative.is_absolute()) return {};
  OwnedFd current(::openat(root_fd, ".", kFolderFlags));
  for (const std::filesystem::path& step : relative) {
    if (!current) return {};
    if (step.empty() || step == ".") continue;
    if (step == "..") return {};
    current.reset(::openat(current.get(), step.c_str(), kFolderFlags));
  }
  return current;
}

// Removes the entry `name` of the folder `dir_fd` when it is a regular file that nobody holds.
void remove_if_abandoned(int dir_fd, const char* name, const std::filesystem::path& shown_dir,
                         const char* kind, const SweepLog& log) {
  // O_NOFOLLOW and O_NONBLOCK: a link is never followed, a FIFO never waited on.
  const OwnedFd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return;
  struct stat held {};
  if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) return;
  // Busy: a writer holds it. Any other refusal leaves the file too, as it cannot tell.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  // The name may have been given to a new file since it was opened; that one is not abandoned.
  struct stat named {};
  if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != held.st_dev ||
      named.st_ino != held.st_ino) {
    return;
  }
  // Removed while still locked: a writer that meets the lock now finds it held, as it would find
  // it held by a writer.
  const std::string shown = lossy_utf8((shown_dir / name).native());
  if (::unlinkat(dir_fd, name, 0) == 0) {
    if (log) log("removed abandoned " + std::string(kind) + " " + shown);
  } else if (log) {
    log("abandoned " + std::string(kind) + " " + shown + " not removed: " + os_error_text(errno));
  }
}

void sweep_folder(OwnedFd folder, const std::filesystem::path& shown_dir, const SweepKinds& kinds,
                  const SweepLog& log) {
  const int dir_fd = folder.get();
  OwnedDir listing(::fdopendir(dir_fd));
  if (!listing) return;
  folder.release();  // the listing closes it now
  while (const dirent* entry = ::readdir(listing.get())) {
    if (const char* kind = swept_kind(entry->d_name, kinds)) {
      remove_if_abandoned(dir_fd, entry->d_name, shown_dir, kind, log);
    }
  }
}

}  // namespace

void remove_abandoned_temporaries(const std::filesystem::path& root,
                                  const std::filesystem::path& relative, SweepKinds kinds,
                                  const SweepLog& log) {
  const OwnedFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd) return;
  OwnedFd folder = open_below(root_fd.get(), relative);
  if (!folder) return;
  sweep_folder(std::move(folder), relative.empty() ? root : root / relative, kinds, log);
}

}  // namespace base
