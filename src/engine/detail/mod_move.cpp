#include "engine/detail/mod_move.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>

namespace engine {

int rename_unless_taken(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int failure = errno;
  // EINVAL: the file system has no such rename; ENOSYS: the kernel has none.
  if (failure != EINVAL && failure != ENOSYS) return failure;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace engine
