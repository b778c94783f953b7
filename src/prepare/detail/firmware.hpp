#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "contract/app_handle.hpp"

// The firmware step: the firmware's NCA files, from a folder or a zip archive, installed flat
// into the Emulator engine's NAND folder, with a marker that names the installed source.
namespace prepare {

// One NCA file of a firmware folder: its name as listed and its full path.
struct FirmwareFile {
  std::string name;
  std::filesystem::path path;
};

// True when the text after the last dot of the file name is "zip" in any letter case; a name
// that only begins with a dot has no extension. Any thread.
bool is_zip_source(const std::filesystem::path& firmware);

// The names of the archive's entries whose lower-cased name ends with ".nca", in archive order;
// or the input/output or ZIP reader's error text. Any thread.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> zip_nca_names(
    const std::filesystem::path& zip);

// The folder's entries whose lower-cased name ends with ".nca" and that are regular files (links
// followed), in listing order; entries that cannot be examined are skipped. The folder's listing
// error text otherwise. Any thread.
[[nodiscard]] std::expected<std::vector<FirmwareFile>, std::string> dir_nca_entries(
    const std::filesystem::path& dir);

// The marker's text: the firmware path as the settings write it, a line feed, the NCA count in
// decimal and a line feed. Any thread.
std::string firmware_marker_text(std::string_view firmware, std::size_t count);

// Preparation thread. Runs the firmware step from its "running" event up to its result: the done
// event's detail, or the message that fails the step. `cancel` is polled before each file; a set
// flag fails the step with "Annullato".
[[nodiscard]] std::expected<std::string, std::string> install_firmware(
    contract::AppHandle& app, std::string_view label, const std::filesystem::path& compat_dir,
    const std::string& firmware, const std::atomic<bool>& cancel);

}  // namespace prepare
