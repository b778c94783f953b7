#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/io_error.hpp"
#include "base/owned.hpp"
#include "base/utf8.hpp"
#include "nx/ncz_convert.hpp"

namespace nx::ncz {

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void remove_abandoned_parts(const std::filesystem::path& folder, const LogSink& log) {
  base::OwnedDir listing(::opendir(folder.c_str()));
  if (!listing) return;
  const int dir = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (!name.ends_with(".part")) continue;
    // O_NOFOLLOW and O_NONBLOCK: a link is never followed, a FIFO never waited on.
    const base::OwnedFd fd(
        ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) continue;
    struct stat held {};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    // Busy: a conversion is writing it. Any other refusal leaves the file too, as it cannot tell.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // The name may have been given to a new file since it was opened; that one is not abandoned.
    struct stat named {};
    if (::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(held, named)) {
      continue;
    }
    const std::string shown = base::lossy_utf8((folder / entry->d_name).native());
    if (::unlinkat(dir, entry->d_name, 0) == 0) {
      if (log) log("removed abandoned temporary file " + shown);
    } else if (log) {
      log("abandoned temporary file " + shown + " not removed: " + base::os_error_text(errno));
    }
  }
}

}  // namespace nx::ncz
