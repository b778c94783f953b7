#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/held_files.hpp"
#include "base/io_error.hpp"
#include "base/owned.hpp"

// The launcher's temporary files and the locks that keep two writers of one output apart. Every
// writer of the launcher (records, stamps, converted packages, downloads, key and firmware copies)
// writes through a TempFile and renames it over its target, so two writers of one name, in one
// process or in two, never write into, replace or delete each other's temporary.
namespace base {

// Whether `name` has the shape of a temporary that TempFile makes: ".qv-", 16 lowercase
// hexadecimal digits, then ".tmp" or ".part". The sweep of abandoned temporaries removes only
// these, never a user's file that merely ends in ".part".
bool is_temp_name(std::string_view name);

// A new regular file of this writer's own, in the target's folder, under a short random name
// (".qv-<16 hex digits><suffix>", 25 bytes at most): the name never grows with the target's, so a
// target whose name is near the file system's limit still gets one. It is created with
// O_CREAT|O_EXCL|O_NOFOLLOW (another name is drawn when one is taken, and nothing that sits at a
// name is ever removed or written through), locked (flock) for as long as it is open, so a sweep
// of another process passes over it, and claimed in this process (base::HeldFile), so a sweep of
// this one does even where locks belong to the process. When it is destroyed before commit()
// succeeded, it removes its own file, and only that: a name that no longer holds its file is left
// alone. One thread.
class TempFile {
 public:
  // `suffix` is ".tmp" or ".part"; `mode` applies before the umask.
  static std::expected<TempFile, IoError> create(const std::filesystem::path& dir,
                                                 std::string_view suffix, unsigned mode);

  TempFile(TempFile&& other) noexcept = default;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }

  // Renames the file over `target` (rename replaces the entry there itself, never following a
  // link). The descriptor, and with it the lock, stays open until the object goes, so the sweep
  // cannot take the file between its last write and the rename.
  std::expected<void, IoError> commit(const std::filesystem::path& target);

  // Removes the file now when it is still this writer's and not committed; closes the descriptor.
  void discard();

 private:
  TempFile(OwnedFd fd, std::optional<HeldFile> held, std::filesystem::path path)
      : fd_(std::move(fd)), held_(std::move(held)), path_(std::move(path)) {}
  bool still_named() const;

  OwnedFd fd_;
  std::optional<HeldFile> held_;  // let go only after fd_ is closed
  std::filesystem::path path_;
  bool committed_ = false;
};

// An exclusive lock on one output name, held for a whole write of it: a lock file
// ".qv-<16 hex digits of a hash of the name>.lock" in the output's folder, locked with
// flock(LOCK_EX|LOCK_NB). A short, stable name of its own (rather than the output's name with
// something appended) works for any output name up to the limit, and locking a file of its own
// (rather than the output or its temporary, which renames replace) keeps one lock for the name
// however often the output is replaced. The holder removes the lock file before it lets go, and a
// taker checks that the name still holds the file it locked (else it takes the new one), so two
// writers can never each hold a lock on a different file of one name. The kernel drops the lock
// when the process ends, so a crash leaves at most an unlocked lock file, which the next writer
// takes. Two threads of one process exclude each other too: the holder claims the lock file in
// this process (base::HeldFile), and another thread is refused without opening it, also where
// locks belong to the process (a network home), whose lock would not keep the other thread off.
class OutputLock {
 public:
  // Fails at once, without waiting, when another writer holds the name: `held_elsewhere` tells
  // that failure from the others (a folder that cannot be written, for example).
  static std::expected<OutputLock, IoError> acquire(const std::filesystem::path& output);

  OutputLock(OutputLock&& other) noexcept = default;
  OutputLock& operator=(OutputLock&& other) noexcept;
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;
  ~OutputLock();

 private:
  OutputLock(OwnedFd fd, std::optional<HeldFile> held, std::filesystem::path path)
      : fd_(std::move(fd)), held_(std::move(held)), path_(std::move(path)) {}
  void release();

  OwnedFd fd_;
  std::optional<HeldFile> held_;  // let go only after fd_ is closed
  std::filesystem::path path_;
};

// Whether `error` is OutputLock::acquire's refusal because another writer holds the output.
bool held_elsewhere(const IoError& error);

// The name of the lock file that OutputLock uses for `output_name` (a file name, no folder).
std::string lock_file_name(std::string_view output_name);

// Whether `name` has the shape of OutputLock's lock files: ".qv-", 16 lowercase hexadecimal
// digits, then ".lock".
bool is_lock_name(std::string_view name);

// The longest file name the folder `dir` takes (pathconf), NAME_MAX when it cannot tell.
std::size_t name_limit(const std::filesystem::path& dir);

}  // namespace base
