#include "paths/base_dirs.hpp"

#include <errno.h>
#include <sys/stat.h>

namespace paths {
namespace {

bool directory_exists(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One mkdir; a folder that is already there (or that another process made meanwhile) is success.
int make_one(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0) return 0;
  const int err = errno;
  return directory_exists(dir) ? 0 : err;
}

// mkdir -p: try the folder first, and build its parents only when they are missing. Any other
// failure, such as a file in the way, is returned as the operating system reported it.
int make_all(const std::filesystem::path& dir) {
  if (dir.empty()) return 0;
  const int first = make_one(dir);
  if (first != ENOENT) return first;
  const std::filesystem::path parent = dir.parent_path();
  if (parent != dir) {
    if (const int err = make_all(parent); err != 0) return err;
  }
  return make_one(dir);
}

}  // namespace

std::expected<void, nx::IoError> create_base_dirs(const DataLayout& layout) {
  for (const std::filesystem::path* dir : {&layout.data_dir, &layout.logs_dir, &layout.base_dir,
                                           &layout.updates_dir, &layout.compat_dir}) {
    if (const int err = make_all(*dir); err != 0) {
      return std::unexpected(nx::IoError::from_errno(err));
    }
  }
  return {};
}

}  // namespace paths
