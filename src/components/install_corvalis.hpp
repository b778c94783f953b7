#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>

#include "components/detail/corvalis_release.hpp"
#include "components/detail/download_progress.hpp"
#include "components/download.hpp"
#include "components/monotonic_clock.hpp"
#include "paths/data_layout.hpp"

namespace components {

// What an installation of the online engine may change for tests and the developer driver.
struct CorvalisInstallOptions {
  CorvalisRelease release = built_in_corvalis_release();
  DownloadOptions download;
  MonotonicClock clock = std::chrono::steady_clock::now;
  std::chrono::milliseconds progress_interval = kDownloadProgressInterval;
};

// Puts Ryujinx Corvalis 1.10.6 into engines/online/v1.10.6 unless its Ryujinx is already there:
// the verified download of the release archive into the downloads folder (reused when complete),
// `tar` into the staging folder ".v1.10.6.partial", a `publish` top folder lifted, Ryujinx
// checked, then one rename into place and the archive deleted. Reports through `step` the download
// ("Downloading from Corvalis: ..."), "Unpacking" at 0.9 and "Installed" at 1.0. `cancel` is
// honoured during the download only. Answers the install folder, or the message that ended the
// installation. Blocks the calling worker thread.
[[nodiscard]] std::expected<std::filesystem::path, std::string> install_corvalis(
    const paths::DataLayout& layout, const StepCallback& step, const std::atomic<bool>& cancel,
    const CorvalisInstallOptions& options = {});

}  // namespace components
