#pragma once

namespace base {

// Whether `err`, what flock answered, says that this file cannot be locked here at all, rather
// than that the lock is held or that something went wrong: a network file system without its lock
// service (ENOLCK), one that does not offer flock (EOPNOTSUPP, or ENOSYS on a cluster file system
// mounted without it), or one that carries flock out as a byte-range lock and grants an exclusive
// one only on a descriptor open for writing (EBADF on one open for reading). Where this holds,
// the data folder opens without its lock and every writer writes without one; any other failure is
// an error of its own. The one place that decides it.
bool locking_unsupported(int err);

}  // namespace base
