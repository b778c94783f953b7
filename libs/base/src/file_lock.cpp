#include "base/file_lock.hpp"

#include <errno.h>

namespace base {

bool locking_unsupported(int err) {
  return err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EBADF;
}

}  // namespace base
