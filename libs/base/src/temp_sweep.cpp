#include "base/temp_sweep.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii_text.hpp"
#include "base/file_lock.hpp"
#include "base/held_files.hpp"
#include "base/io_error.hpp"
#include "base/owned.hpp"
#include "base/temp_file.hpp"
#include "base/utf8.hpp"

namespace base {

namespace {

// The steps to a swept folder are followed through links, as the writers' paths are (a user who
// moved a folder to a bigger disk links it back); O_PATH asks no more of a step than a writer's
// path does. The swept folder itself is then opened for reading.
constexpr int kStepFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kListFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// A candidate: a link at its name is never followed, a FIFO never waited on.
constexpr int kCandidateFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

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

// Whether `relative` names a folder below the root: neither absolute nor climbing with "..".
bool stays_below(const std::filesystem::path& relative) {
  return !relative.is_absolute() &&
         std::ranges::find(relative, std::filesystem::path("..")) == relative.end();
}

// A folder that is not there has nothing to sweep; any other failure is worth a line.
bool is_missing(int err) {
  return err == ENOENT || err == ENOTDIR;
}

// The folder `relative` below `root`, open for reading, or the error of the step that failed.
std::expected<OwnedFd, int> open_swept_folder(const std::filesystem::path& root,
                                              const std::filesystem::path& relative) {
  OwnedFd current(::open(root.c_str(), kStepFlags));
  if (!current) return std::unexpected(errno);
  for (const std::filesystem::path& step : relative) {
    if (step.empty() || step == ".") continue;
    current.reset(::openat(current.get(), step.c_str(), kStepFlags));
    if (!current) return std::unexpected(errno);
  }
  OwnedFd folder(::openat(current.get(), ".", kListFlags));
  if (!folder) return std::unexpected(errno);
  return folder;
}

// The candidate `name` of `dir_fd`, open for writing where the user may: a network file system
// that carries flock out as a record lock grants the exclusive lock only on such a descriptor.
// Reading is enough where writing is refused (a file of the user's group, a read-only mount).
std::expected<OwnedFd, int> open_candidate(int dir_fd, const char* name) {
  OwnedFd fd(::openat(dir_fd, name, O_RDWR | kCandidateFlags));
  if (fd) return fd;
  const int err = errno;
  if (err != EACCES && err != EPERM && err != EROFS && err != ETXTBSY) return std::unexpected(err);
  fd.reset(::openat(dir_fd, name, O_RDONLY | kCandidateFlags));
  if (!fd) return std::unexpected(errno);
  return fd;
}

// `age` for the log: whole hours, else whole minutes, else seconds.
std::string shown_age(std::chrono::seconds age) {
  using namespace std::chrono;
  if (age % hours(1) == seconds::zero()) {
    return std::to_string(duration_cast<hours>(age).count()) + " h";
  }
  if (age % minutes(1) == seconds::zero()) {
    return std::to_string(duration_cast<minutes>(age).count()) + " min";
  }
  return std::to_string(age.count()) + " s";
}

// Whether the file that `st` describes was last written at least `age` ago. A time in the future
// (a network server's clock ahead of this one) is not.
bool written_before(const struct stat& st, std::chrono::seconds age) {
  using namespace std::chrono;
  const system_clock::time_point written(duration_cast<system_clock::duration>(
      seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
  return system_clock::now() - written >= age;
}

// Why a file that flock refused with `err` stays, or nothing when it goes all the same: where the
// file system cannot lock at all and the sweep takes files by age, one not written for that long.
std::optional<std::string> kept_unlocked(int err, const struct stat& st, const SweepKinds& kinds) {
  const std::string reason = os_error_text(err);
  if (!locking_unsupported(err) || !kinds.unlockable_after) return reason;
  if (written_before(st, *kinds.unlockable_after)) return std::nullopt;
  return reason + ", written less than " + shown_age(*kinds.unlockable_after) + " ago";
}

// Removes the entry `name` of the folder `dir_fd` when it is a regular file that nobody holds.
void remove_if_abandoned(int dir_fd, const char* name, const std::filesystem::path& shown_dir,
                         const char* kind, const SweepKinds& kinds, const SweepLog& log) {
  const std::string shown = std::string(kind) + " " + lossy_utf8((shown_dir / name).native());
  const auto not_removed = [&](const std::string& reason) {
    if (log) log("abandoned " + shown + " not removed: " + reason);
  };
  // Looked at before it is opened: a file that a writer of this process holds is never opened,
  // and so never closed under it (where locks belong to the process, that close would drop the
  // writer's lock).
  struct stat seen {};
  if (::fstatat(dir_fd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    if (!is_missing(errno)) not_removed(os_error_text(errno));
    return;
  }
  if (!S_ISREG(seen.st_mode)) return;
  const std::optional<HeldFile> claimed = HeldFile::claim(seen);
  if (!claimed) return;
  const auto fd = open_candidate(dir_fd, name);
  if (!fd) {
    if (!is_missing(fd.error())) not_removed(os_error_text(fd.error()));
    return;
  }
  // Another file at the name since it was looked at is left for the next sweep. (Only a lock
  // file's name is ever given again, and lock files are only swept before any writer starts.)
  struct stat held {};
  if (::fstat(fd->get(), &held) != 0 || !same_file(held, seen)) return;
  // Busy: a writer of another process holds it. Any other refusal leaves the file too, as the
  // sweep cannot tell whether a writer holds it, and says so; but where nothing can be locked,
  // a file left unwritten for long enough goes.
  if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) return;
    if (std::optional<std::string> reason = kept_unlocked(err, held, kinds)) {
      return not_removed(*reason);
    }
  }
  // The name may have been given to a new file since it was opened; that one is not abandoned.
  struct stat named {};
  if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(named, held)) {
    return;
  }
  // Removed while still locked (where it could be): a writer that meets the lock now finds it
  // held, as it would find it held by a writer.
  if (::unlinkat(dir_fd, name, 0) == 0) {
    if (log) log("removed abandoned " + shown);
  } else {
    not_removed(os_error_text(errno));
  }
}

void folder_not_swept(const std::filesystem::path& shown_dir, int err, const SweepLog& log) {
  if (log) log("folder " + lossy_utf8(shown_dir.native()) + " not swept: " + os_error_text(err));
}

void sweep_folder(OwnedFd folder, const std::filesystem::path& shown_dir, const SweepKinds& kinds,
                  const SweepLog& log) {
  const int dir_fd = folder.get();
  OwnedDir listing(::fdopendir(dir_fd));
  if (!listing) return folder_not_swept(shown_dir, errno, log);
  folder.release();  // the listing closes it now
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      if (errno != 0) folder_not_swept(shown_dir, errno, log);
      return;
    }
    if (const char* kind = swept_kind(entry->d_name, kinds)) {
      remove_if_abandoned(dir_fd, entry->d_name, shown_dir, kind, kinds, log);
    }
  }
}

}  // namespace

void remove_abandoned_temporaries(const std::filesystem::path& root,
                                  const std::filesystem::path& relative, SweepKinds kinds,
                                  const SweepLog& log) {
  if (!stays_below(relative)) return;
  const std::filesystem::path shown = relative.empty() ? root : root / relative;
  auto folder = open_swept_folder(root, relative);
  if (!folder) {
    if (!is_missing(folder.error())) folder_not_swept(shown, folder.error(), log);
    return;
  }
  sweep_folder(std::move(*folder), shown, kinds, log);
}

}  // namespace base
