#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "base/io_error.hpp"
#include "paths/data_layout.hpp"

namespace paths {

// Which folder could not be made, and why, as the user is told it.
struct BaseDirFailure {
  enum class Kind {
    // `folder` is a link whose target, `target`, is missing (a folder on a disk that is not
    // connected, say).
    MissingTarget,
    // Something other than a folder, or a link to one, is at `folder`.
    NotAFolder,
    // `folder` cannot be reached: this user may not enter `part`, a folder on its way (another
    // user's folder with mode 0700, say), or on the way to where a link on it leads; or `part` is
    // `folder` itself, there but closed to this user.
    CannotEnter,
    // `folder`'s path is longer than the system takes (PATH_MAX, with the final NUL): `length`
    // bytes, where `limit` is the most.
    PathTooLong,
    // The name of `part`, on `folder`'s path, is longer than the system takes (NAME_MAX):
    // `length` bytes, where `limit` is the most.
    NameTooLong,
    // `folder`, the data folder, has a path the system takes, but `part`, the longest path that a
    // start makes in it, would be longer: `folder`'s path has `length` bytes, where `limit` is
    // the most that leaves `part` within the system's limit.
    NoRoomInside,
    // Making or reaching `folder` failed; `error` says why (no permission, say).
    Os,
  };
  Kind kind = Kind::Os;
  std::filesystem::path folder;
  // MissingTarget: where the link leads, links to links followed; otherwise empty.
  std::filesystem::path target;
  // The operating system's answer.
  base::IoError error;
  // CannotEnter: the folder that may not be entered; NameTooLong: the part whose name is too
  // long; NoRoomInside: the longest path made inside the folder; otherwise empty.
  std::filesystem::path part{};
  // PathTooLong and NameTooLong: how many bytes the path or the name has, and the most the system
  // takes; NoRoomInside: how many bytes `folder`'s path has, and the most it may have; otherwise 0.
  std::size_t length = 0;
  std::size_t limit = 0;

  // The user's message in the active language (i18n::tr), naming the folder: for a missing
  // target also the target and that its disk may not be connected; for something in the way that
  // it is not a folder; for a folder that may not be entered that folder and the system's answer;
  // for a path or a name too long that it is, with its length and the system's limit; otherwise
  // the system's answer.
  std::string text() const;
};

// Which part of `dir` stopped its creation with `error`. A path or a name in it longer than the
// system takes, where the system answered so (ENAMETOOLONG), is told as such: the system refuses
// it before it reads any part of it, so no part is to blame. Otherwise the parts are read from the
// top down after the failure: the first part that is there but is no folder (nor a link to one)
// is in the way, a link among them whose target is missing is a folder on a disk that may not be
// connected, a part that the system does not let this user read (EACCES) sits in a folder that it
// may not enter, which is named (so is one on the way to a link's target), and otherwise the
// first part that is missing is the folder that could not be made, for the reason the system gave.
// Where every part is a folder and the system said EACCES, `dir` itself is the folder that this
// user may not enter, when it is (the data folder, whose lock file cannot be reached in it).
// The parts are read after the failure, so a part changed meanwhile is told as it is now: the
// message is all it is for. Reads only. Any thread.
[[nodiscard]] BaseDirFailure explain_base_dir_failure(const std::filesystem::path& dir,
                                                      const base::IoError& error);

// Whether the system takes the paths of every folder and file that a start makes in the data
// folder (the base folders and its lock file, paths::kDataLockFile): the data folder's own path or
// a name in it too long is a PathTooLong or NameTooLong, and a path that fits but leaves no room
// for the longest of them a NoRoomInside (a name inside is always short: each is the launcher's
// own). Reads nothing. Any thread.
[[nodiscard]] std::expected<void, BaseDirFailure> check_path_lengths(const DataLayout& layout);

// Creates data_dir, logs_dir, base_dir, updates_dir and compat_dir in this order, each with its
// missing parents (mode 0777 before the umask), once check_path_lengths has found them all within
// the system's limits: otherwise it makes nothing. Stops at the first failure and says which part
// of that folder's path stopped it; existing folders are fine, and so is a link to one. A link
// whose target is missing is never followed to make the target. Any thread.
[[nodiscard]] std::expected<void, BaseDirFailure> create_base_dirs(const DataLayout& layout);

}  // namespace paths
