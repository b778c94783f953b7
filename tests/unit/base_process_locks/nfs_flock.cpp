// flock as a Linux NFS client carries it out: a record lock over the whole file (fcntl F_SETLK),
// which belongs to the process rather than to the open file, so a second descriptor of the same
// process is not kept off by it, and closing any descriptor of the file drops it. An exclusive
// lock on a descriptor open only for reading fails with EBADF, as fcntl answers it.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

extern "C" int flock(int fd, int operation) noexcept {
  struct flock record {};
  record.l_whence = SEEK_SET;  // l_start 0 and l_len 0: the whole file
  if ((operation & LOCK_UN) != 0) {
    record.l_type = F_UNLCK;
  } else {
    record.l_type = (operation & LOCK_EX) != 0 ? F_WRLCK : F_RDLCK;
  }
  const int command = (operation & LOCK_NB) != 0 ? F_SETLK : F_SETLKW;
  const int result = ::fcntl(fd, command, &record);
  // fcntl answers a lock held elsewhere with EAGAIN or EACCES; flock with EWOULDBLOCK.
  if (result != 0 && (errno == EAGAIN || errno == EACCES)) errno = EWOULDBLOCK;
  return result;
}
