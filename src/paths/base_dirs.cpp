#include "paths/base_dirs.hpp"

#include <errno.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "paths/data_lock.hpp"
#include "paths/file_ops.hpp"

namespace paths {

namespace {

// As many links in a row as the kernel itself follows before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;

// Where the link `link` leads, following links to links up to the first name that is no link.
// A relative target counts from the real folder that holds the link, as the kernel reads it.
std::filesystem::path link_target(const std::filesystem::path& link) {
  std::filesystem::path at = link;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code ec;
    const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
    if (ec) break;
    if (next.is_absolute()) {
      at = next;
      continue;
    }
    std::filesystem::path holder = std::filesystem::weakly_canonical(at.parent_path(), ec);
    if (ec) holder = at.parent_path();
    at = (holder / next).lexically_normal();
  }
  return at;
}

// The folder on the way to `path` that this user may not enter: the one holding the first part
// that the system does not let this user read (EACCES), every part above it being read. nullopt
// when every part is read, or one fails for another reason.
std::optional<std::filesystem::path> folder_not_entered(const std::filesystem::path& path) {
  std::filesystem::path part;
  for (const std::filesystem::path& name : path) {
    const std::filesystem::path holder = part;
    part /= name;
    struct stat info {};
    if (::lstat(part.c_str(), &info) == 0) continue;
    if (errno == EACCES && !holder.empty()) return holder;
    break;
  }
  return std::nullopt;
}

// `dir`'s path, or the name of a part of it, when it is longer than the system takes; nullopt
// when neither is (a file system that takes shorter names, say).
std::optional<BaseDirFailure> too_long(const std::filesystem::path& dir,
                                       const base::IoError& error) {
  using Kind = BaseDirFailure::Kind;
  BaseDirFailure failure{Kind::PathTooLong, dir, {}, error};
  failure.length = dir.native().size();
  failure.limit = kLongestPath;
  if (failure.length > failure.limit) return failure;
  failure.kind = Kind::NameTooLong;
  failure.limit = kLongestName;
  for (const std::filesystem::path& name : dir) {
    failure.part /= name;
    failure.length = name.native().size();
    if (failure.length > failure.limit) return failure;
  }
  return std::nullopt;
}

// Whether this user may not enter the folder `dir`, which is there: looking up a name in it is
// refused (EACCES).
bool closed_to_this_user(const std::filesystem::path& dir) {
  struct stat info {};
  return ::lstat((dir / ".").c_str(), &info) != 0 && errno == EACCES;
}

}  // namespace

BaseDirFailure explain_base_dir_failure(const std::filesystem::path& dir,
                                        const base::IoError& error) {
  using Kind = BaseDirFailure::Kind;
  if (error.kind != base::IoKind::Os) return {Kind::Os, dir, {}, error};
  if (error.code == ENAMETOOLONG) {
    if (std::optional<BaseDirFailure> failure = too_long(dir, error)) return *failure;
  }
  const auto cannot_enter = [&dir](const std::filesystem::path& folder) {
    return BaseDirFailure{Kind::CannotEnter, dir, {}, base::IoError::from_errno(EACCES), folder};
  };
  std::filesystem::path part;
  for (const std::filesystem::path& name : dir) {
    const std::filesystem::path holder = part;
    part /= name;
    struct stat info {};
    if (::lstat(part.c_str(), &info) != 0) {
      // Every part above was read, so only the folder that holds this one may not be searched.
      if (errno == EACCES && !holder.empty()) return cannot_enter(holder);
      break;
    }
    if (S_ISDIR(info.st_mode)) continue;
    if (!S_ISLNK(info.st_mode)) return {Kind::NotAFolder, part, {}, error};
    if (::stat(part.c_str(), &info) != 0) {
      const int err = errno;
      if (err == ENOENT) return {Kind::MissingTarget, part, link_target(part), error};
      if (err == EACCES) {
        if (std::optional<std::filesystem::path> folder = folder_not_entered(link_target(part)))
          return cannot_enter(*folder);
      }
      return {Kind::Os, part, {}, base::IoError::from_errno(err)};
    }
    if (!S_ISDIR(info.st_mode)) return {Kind::NotAFolder, part, {}, error};
  }
  // Every part is a folder: the refusal can only be of a look inside the last one.
  if (part == dir && error.code == EACCES && closed_to_this_user(dir)) return cannot_enter(dir);
  return {Kind::Os, part, {}, error};
}

std::string BaseDirFailure::text() const {
  switch (kind) {
    case Kind::MissingTarget:
      return i18n::fill(i18n::tr("The folder {path} cannot be created: it links to {target}, which "
                                 "is missing. The disk it is on may not be connected."),
                        {{"path", folder.native()}, {"target", target.native()}});
    case Kind::NotAFolder:
      return i18n::fill(i18n::tr("The folder {path} cannot be created: something that is not a "
                                 "folder is in its place. Move it away or remove it."),
                        {{"path", folder.native()}});
    case Kind::CannotEnter:
      if (part == folder) {
        return i18n::fill(i18n::tr("The folder {path} cannot be entered: {e}"),
                          {{"path", folder.native()}, {"e", error.text()}});
      }
      return i18n::fill(
          i18n::tr("The folder {path} cannot be opened: {part} cannot be entered: {e}"),
          {{"path", folder.native()}, {"part", part.native()}, {"e", error.text()}});
    case Kind::PathTooLong:
      return i18n::fill(i18n::tr("The folder {path} cannot be created: its path is too long "
                                 "({length} bytes, more than the {limit} the system allows)."),
                        {{"path", folder.native()},
                         {"length", std::to_string(length)},
                         {"limit", std::to_string(limit)}});
    case Kind::NameTooLong:
      return i18n::fill(i18n::tr("The folder {path} cannot be created: the name {name} in its path "
                                 "is too long ({length} bytes, more than the {limit} the system "
                                 "allows)."),
                        {{"path", folder.native()},
                         {"name", part.filename().native()},
                         {"length", std::to_string(length)},
                         {"limit", std::to_string(limit)}});
    case Kind::NoRoomInside:
      return i18n::fill(
          i18n::tr("The data folder {path} cannot be used: its path is too long ({length} bytes). "
                   "The folders and files Quorvan makes in it would pass the {system} bytes the "
                   "system allows; the data folder's path may have at most {limit} bytes."),
          {{"path", folder.native()},
           {"length", std::to_string(length)},
           {"system", std::to_string(kLongestPath)},
           {"limit", std::to_string(limit)}});
    case Kind::Os:
      break;
  }
  return i18n::fill(i18n::tr("The folder {path} cannot be created: {e}"),
                    {{"path", folder.native()}, {"e", error.text()}});
}

std::expected<void, BaseDirFailure> check_path_lengths(const DataLayout& layout) {
  const base::IoError error = base::IoError::from_errno(ENAMETOOLONG);
  if (std::optional<BaseDirFailure> failure = too_long(layout.data_dir, error))
    return std::unexpected(std::move(*failure));
  const std::filesystem::path made[] = {layout.logs_dir, layout.base_dir, layout.updates_dir,
                                        layout.compat_dir, layout.data_dir / kDataLockFile};
  const std::filesystem::path* longest = &made[0];
  for (const std::filesystem::path& path : made) {
    if (path.native().size() > longest->native().size()) longest = &path;
  }
  const std::size_t inside = longest->native().size() - layout.data_dir.native().size();
  if (longest->native().size() <= kLongestPath) return {};
  BaseDirFailure failure{BaseDirFailure::Kind::NoRoomInside, layout.data_dir, {}, error, *longest};
  failure.length = layout.data_dir.native().size();
  failure.limit = kLongestPath - inside;
  return std::unexpected(std::move(failure));
}

std::expected<void, BaseDirFailure> create_base_dirs(const DataLayout& layout) {
  if (auto fits = check_path_lengths(layout); !fits)
    return std::unexpected(std::move(fits.error()));
  for (const std::filesystem::path* dir : {&layout.data_dir, &layout.logs_dir, &layout.base_dir,
                                           &layout.updates_dir, &layout.compat_dir}) {
    if (auto made = create_dir_all(*dir); !made)
      return std::unexpected(explain_base_dir_failure(*dir, made.error()));
  }
  return {};
}

}  // namespace paths
