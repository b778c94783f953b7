#pragma once

#include <dirent.h>

#include <memory>
#include <utility>

// Owners of operating-system handles, so that every way out of a function closes them.
namespace base {

// An owned file descriptor, closed when the object goes. Moving transfers ownership.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }
  // Closes the held descriptor (if any) and holds `fd` instead.
  void reset(int fd = -1);
  // Closes now and answers close()'s result, so that a failing close (a delayed write error) is
  // seen; 0 when nothing was held.
  int close();

 private:
  int fd_ = -1;
};

struct DirClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// An open directory listing, closed when it goes.
using OwnedDir = std::unique_ptr<DIR, DirClose>;

}  // namespace base
