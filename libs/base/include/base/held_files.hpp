#pragma once

#include <sys/stat.h>

#include <optional>

// The files that this process's writers and sweeps hold at this moment. Where the file system
// carries flock out as a record lock (a network home), locks belong to the process, not to the
// open file: a second descriptor of the same process is not kept off by them, and closing any
// descriptor of a file can drop the process's lock on it. Between the threads of one process this
// registry does what the lock does between processes: whoever claims a file first has it, and the
// others neither take it nor open it.
namespace base {

// Whether `a` and `b` describe one file: the same device and inode numbers.
inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A claim on one file (its device and inode numbers), held until the object goes. Movable.
class HeldFile {
 public:
  // The claim on the file that `st` describes, or nothing when another part of this process
  // claims it now. Any thread.
  static std::optional<HeldFile> claim(const struct stat& st);

  // Whether another part of this process claims the file that `st` describes now. Any thread.
  static bool claimed(const struct stat& st);

  // Waits until no part of this process claims the file that `st` describes: for a writer that
  // has the file open and found it claimed by a sweep of this process, and must not close its
  // descriptor before the sweep is done with it. Any thread.
  static void wait_until_let_go(const struct stat& st);

  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

  // Lets the file go now; the object holds nothing after it.
  void let_go();

 private:
  HeldFile(dev_t dev, ino_t ino) : dev_(dev), ino_(ino), held_(true) {}

  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool held_ = false;
};

}  // namespace base
