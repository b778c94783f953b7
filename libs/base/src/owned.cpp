#include "base/owned.hpp"

#include <unistd.h>

namespace base {

// close() is never retried: on Linux the descriptor is gone even when it reports EINTR.
void OwnedFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int OwnedFd::close() {
  return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0;
}

}  // namespace base
