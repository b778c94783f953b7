#include "components/install_corvalis.hpp"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "base/io_error.hpp"
#include "components/detail/tar_unpack.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "logs/logs.hpp"
#include "paths/locators.hpp"

namespace components {

namespace {

namespace fs = std::filesystem;

// A sibling of `dir` named ".v<version><suffix>".
fs::path sibling(const fs::path& dir, std::string_view suffix) {
  return dir.parent_path() / (".v" + std::string(paths::kOnlineVersion) + std::string(suffix));
}

// True when `path` itself (not what a link points at) is a folder / a regular file.
bool is_real_dir(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
bool is_real_file(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool exists_unfollowed(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::expected<void, std::string> remove_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return std::unexpected(base::os_error_text(ec.value()));
  return {};
}

std::expected<void, std::string> move(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(base::os_error_text(errno));
  return {};
}

// Makes `staging` hold the contents of its `publish` folder, through `flat`: the archive's other
// top-level entries are dropped. A failure leaves the folders as they are at that moment.
std::expected<void, std::string> lift_publish(const fs::path& staging, const fs::path& flat) {
  std::error_code ignored;
  fs::remove_all(flat, ignored);
  if (auto moved = move(staging / "publish", flat); !moved) return moved;
  if (auto removed = remove_tree(staging); !removed) return removed;
  return move(flat, staging);
}

std::string missing_digest_message(std::string_view url) {
  return i18n::fill(i18n::tr("Download of {url} failed: {e}"),
                    {{"url", url}, {"e", "the archive's SHA-256 is not set in this build"}});
}

}  // namespace

std::expected<fs::path, std::string> install_corvalis(const paths::DataLayout& layout,
                                                      const StepCallback& step,
                                                      const std::atomic<bool>& cancel,
                                                      const CorvalisInstallOptions& options) {
  if (auto installed = paths::find_online_engine(layout)) return *installed;

  const CorvalisRelease& release = options.release;
  // Without the digest nothing could be verified: refuse before any network access.
  if (release.sha256.empty()) return std::unexpected(missing_digest_message(release.url));

  const fs::path archive = layout.downloads_dir / kCorvalisArchiveName;
  DownloadProgressState adapter{step, options.clock, options.progress_interval};
  adapter.last = adapter.clock();
  auto progress = [&adapter](std::uint64_t done, std::uint64_t total) {
    report_download_progress(adapter, done, total);
  };
  if (auto fetched = download_verified(release.url, archive, release.size, release.sha256, progress,
                                       cancel, options.download);
      !fetched) {
    return std::unexpected(fetched.error());
  }

  if (step) step(std::string(i18n::tr("Unpacking")), 0.9);
  const fs::path target = paths::online_engine_dir(layout);
  const fs::path staging = sibling(target, ".partial");
  if (exists_unfollowed(staging)) {
    if (auto removed = remove_tree(staging); !removed) return std::unexpected(removed.error());
  }
  {
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) return std::unexpected(base::os_error_text(ec.value()));
  }
  if (auto unpacked = unpack_with_tar(archive, staging); !unpacked) {
    return std::unexpected(unpacked.error());
  }

  // Only a real folder is lifted: a link named publish could point anywhere on the disk.
  if (is_real_dir(staging / "publish")) {
    if (auto lifted = lift_publish(staging, sibling(target, ".flat")); !lifted) {
      return std::unexpected(lifted.error());
    }
  }
  // Likewise the executable must be a file of the archive itself, not a link out of it.
  if (!is_real_file(staging / "Ryujinx")) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return std::unexpected(
        std::string(i18n::tr("The Ryujinx Corvalis archive has no Ryujinx executable")));
  }

  if (exists_unfollowed(target)) {
    if (auto removed = remove_tree(target); !removed) return std::unexpected(removed.error());
  }
  if (auto moved = move(staging, target); !moved) return std::unexpected(moved.error());
  ::unlink(archive.c_str());

  logs::log_line("Ryujinx Corvalis v" + std::string(paths::kOnlineVersion) + " installed in " +
                 target.string());
  if (step) step(std::string(i18n::tr("Installed")), 1.0);
  return target;
}

}  // namespace components
