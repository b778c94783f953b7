#include "paths/base_dirs.hpp"

#include <errno.h>
#include <sys/stat.h>

#include <system_error>

#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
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

}  // namespace

BaseDirFailure explain_base_dir_failure(const std::filesystem::path& dir,
                                        const base::IoError& error) {
  using Kind = BaseDirFailure::Kind;
  if (error.kind != base::IoKind::Os) return {Kind::Os, dir, {}, error};
  std::filesystem::path part;
  for (const std::filesystem::path& name : dir) {
    part /= name;
    struct stat info {};
    if (::lstat(part.c_str(), &info) != 0) break;
    if (S_ISDIR(info.st_mode)) continue;
    if (!S_ISLNK(info.st_mode)) return {Kind::NotAFolder, part, {}, error};
    if (::stat(part.c_str(), &info) != 0) {
      if (errno == ENOENT) return {Kind::MissingTarget, part, link_target(part), error};
      return {Kind::Os, part, {}, base::IoError::from_errno(errno)};
    }
    if (!S_ISDIR(info.st_mode)) return {Kind::NotAFolder, part, {}, error};
  }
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
    case Kind::Os:
      break;
  }
  return i18n::fill(i18n::tr("The folder {path} cannot be created: {e}"),
                    {{"path", folder.native()}, {"e", error.text()}});
}

std::expected<void, BaseDirFailure> create_base_dirs(const DataLayout& layout) {
  for (const std::filesystem::path* dir : {&layout.data_dir, &layout.logs_dir, &layout.base_dir,
                                           &layout.updates_dir, &layout.compat_dir}) {
    if (auto made = create_dir_all(*dir); !made)
      return std::unexpected(explain_base_dir_failure(*dir, made.error()));
  }
  return {};
}

}  // namespace paths
