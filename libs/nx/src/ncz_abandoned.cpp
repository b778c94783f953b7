#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/ascii_text.hpp"
#include "base/io_error.hpp"
#include "base/owned.hpp"
#include "base/temp_file.hpp"
#include "base/utf8.hpp"
#include "nx/ncz_convert.hpp"

namespace nx::ncz {

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The temporary names launchers make: TempFile's, and the "<output>.part" of earlier launchers'
// conversions (an output's name begins with "base-", "update-" or "dlc-"). A user's "notes.part"
// or "movie.mkv.part" is neither.
bool is_launcher_temporary(std::string_view name) {
  if (base::is_temp_name(name)) return true;
  const std::string lower = base::text::ascii_lower(base::lossy_utf8(name));
  const bool output =
      lower.starts_with("base-") || lower.starts_with("update-") || lower.starts_with("dlc-");
  return output && lower.ends_with(".part");
}

}  // namespace

void remove_abandoned_parts(const std::filesystem::path& folder, const LogSink& log) {
  // O_NOFOLLOW|O_DIRECTORY: a link at the folder (content/base moved to another disk by hand) is
  // not followed, so nothing in the folder it points at is ever removed.
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return;
  base::OwnedDir listing(::fdopendir(dir_fd));
  if (!listing) {
    ::close(dir_fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing.get())) {
    if (!is_launcher_temporary(entry->d_name)) continue;
    // O_NOFOLLOW and O_NONBLOCK: a link is never followed, a FIFO never waited on.
    const base::OwnedFd fd(
        ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) continue;
    struct stat held {};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    // Busy: a writer holds it. Any other refusal leaves the file too, as it cannot tell.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // The name may have been given to a new file since it was opened; that one is not abandoned.
    struct stat named {};
    if (::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(held, named)) {
      continue;
    }
    const std::string shown = base::lossy_utf8((folder / entry->d_name).native());
    if (::unlinkat(dir_fd, entry->d_name, 0) == 0) {
      if (log) log("removed abandoned temporary file " + shown);
    } else if (log) {
      log("abandoned temporary file " + shown + " not removed: " + base::os_error_text(errno));
    }
  }
}

}  // namespace nx::ncz
