#include "discovery/inspect.hpp"

#include <filesystem>
#include <system_error>

#include "base/io_error.hpp"
#include "discovery/detail/names.hpp"
#include "discovery/key_file.hpp"
#include "nx/error.hpp"
#include "nx/firmware.hpp"

namespace discovery {

namespace fs = std::filesystem;

std::expected<KeysReport, std::string> inspect_keys(const std::string& path) {
  const fs::path keys_path(path);
  auto keys = read_key_file(keys_path);
  if (!keys) return std::unexpected(std::move(keys.error()));
  const auto summary = nx::firmware::summarize_keys(*keys);

  KeysReport report;
  report.path = path;
  report.count = summary.key_count;
  report.hasHeaderKey = summary.has_header_key;
  report.maxMasterKeyRevision = summary.max_key_generation;
  report.missingRequired = summary.missing_required;
  report.ok = summary.has_header_key && summary.missing_required.empty();

  const fs::path title_keys = fs::path(keys_path).replace_filename("title.keys");
  if (const auto titles = read_key_file(title_keys)) {
    report.titleKeysPath = path_text(title_keys);
    report.titleKeysCount = titles->size();
  }
  return report;
}

std::expected<FirmwareReport, std::string> inspect_firmware(const std::string& path) {
  // A NUL byte would cut the path short at the system call; the archive reader would then
  // fail to open it, so the answer is that open failure, given without any system call.
  if (has_nul(path)) return std::unexpected(nx::NxError::io(base::IoError::nul_in_path()).text());
  const fs::path dump(path);
  std::error_code ec;
  const bool is_dir = fs::is_directory(fs::status(dump, ec));
  auto info = is_dir ? nx::firmware::inspect_dir(dump) : nx::firmware::inspect_zip(dump);
  if (!info) return std::unexpected(info.error().text());

  FirmwareReport report;
  report.path = path;
  report.ok = info->looks_valid;
  report.ncaCount = info->nca_count;
  report.versionHint = info->version_hint;
  report.isZip = has_extension(last_component(dump), "zip");
  return report;
}

}  // namespace discovery
