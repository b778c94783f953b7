#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/temp_file.hpp"
#include "components/detail/download_options.hpp"

// The verified download: one file over HTTPS, accepted only with the expected length and SHA-256.
namespace components {

// Bytes done and bytes total; called on the downloading thread.
using DownloadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Downloads `url` into `dest` through a temporary of this download's own in the same folder
// (base::TempFile, ".qv-<random>.part") and keeps it only when it is exactly `size` bytes long
// and its SHA-256 in lowercase hexadecimal equals `sha256`. A `dest` that already matches is
// reused without any network access (one progress report, done == total). One download per
// `dest` at a time, in this process or another (base::OutputLock): while another holds it, fails
// at once with "{file} is being written by another process". On failure no temporary is left and
// `dest` is unchanged; a failure to write names the file ("<dest's name>: <system text>"). Stops
// with "Cancelled" soon after `cancel` is set. The message of a failure is ready for the user.
// Blocks the calling thread; worker threads only.
[[nodiscard]] std::expected<void, std::string> download_verified(
    std::string_view url, const std::filesystem::path& dest, std::uint64_t size,
    std::string_view sha256, const DownloadProgress& progress, const std::atomic<bool>& cancel,
    const DownloadOptions& options = {});

// The transfer alone: one GET of `url` streamed into a new temporary beside `dest`, hashed and
// counted as it arrives, then checked against `size` and `sha256`. A status from 400 to 599 fails;
// any other final status delivers the file. The temporary is made once the status is known.
// Answers the whole, checked temporary, still open, for the caller to rename over `dest`; on
// failure it is removed. Blocks the calling thread.
[[nodiscard]] std::expected<base::TempFile, std::string> download_file(
    std::string_view url, const std::filesystem::path& dest, std::uint64_t size,
    std::string_view sha256, const DownloadProgress& progress, const std::atomic<bool>& cancel,
    const DownloadOptions& options = {});

}  // namespace components
