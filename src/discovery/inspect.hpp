#pragma once

#include <expected>
#include <string>

#include "discovery/detail/records.hpp"

// The inspections of a keys file and of a firmware dump that the user has picked.
namespace discovery {

// Summarises the keys file at `path` and looks for "title.keys" beside it; a missing or bad
// title-keys file leaves its two fields null and never fails the inspection. The error is the
// key file's reading error (see read_key_file). Any thread (a blocking-pool job).
std::expected<KeysReport, std::string> inspect_keys(const std::string& path);

// Summarises the firmware dump at `path`: a folder when it is one (links followed), else a zip
// archive. The error is the container library's text. Any thread (a blocking-pool job).
std::expected<FirmwareReport, std::string> inspect_firmware(const std::string& path);

}  // namespace discovery
