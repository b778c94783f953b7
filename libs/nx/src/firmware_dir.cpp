#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include "base/file_io.hpp"
#include "base/owned.hpp"
#include "base/utf8.hpp"
#include "firmware_count.hpp"
#include "nx/firmware.hpp"

namespace nx::firmware {

namespace {

// Whether an entry is a regular file, from the listing where it says so and from the entry's
// own metadata (links not followed) where it does not. Symbolic links are never regular files.
NxResult<bool> is_regular_file(DIR* dir, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return true;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return false;  // directories, pipes, devices and sockets
  }
  struct stat st {};
  if (fstatat(dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(NxError::io(base::IoError::from_errno(errno)));
  }
  return S_ISREG(st.st_mode);
}

}  // namespace

NxResult<FirmwareInfo> inspect_dir(const std::filesystem::path& path) {
  const std::string& native = path.native();
  struct stat st {};
  bool is_dir =
      base::check_path(path).has_value() && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!is_dir)
    return std::unexpected(NxError::invalid(base::lossy_utf8(native) + " is not a directory"));

  base::OwnedDir dir(opendir(native.c_str()));
  if (!dir) return std::unexpected(NxError::io(base::IoError::from_errno(errno)));
  NcaCounter counter;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(NxError::io(base::IoError::from_errno(errno)));
      break;
    }
    auto regular = is_regular_file(dir.get(), *entry);
    if (!regular) return std::unexpected(regular.error());
    std::string_view name = entry->d_name;
    if (*regular && base::is_valid_utf8(name)) counter.add(name);
  }
  return counter.info(native);
}

}  // namespace nx::firmware
