#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nx/error.hpp"

// The console's key files and firmware dumps: the key-line grammar, the summary of a key set and
// the inspection of firmware folders and zip archives. Every call may run on any thread; none
// keeps state between calls.
namespace nx::firmware {

// One entry of a key file: its name exactly as written and its value's bytes.
struct KeyEntry {
  std::string name;
  std::vector<std::uint8_t> value;
};

// A key file's entries by name; a later line with the same name replaces the earlier value.
using KeySet = std::map<std::string, std::vector<std::uint8_t>>;

struct KeySummary {
  std::vector<std::string> missing_required;  // in the order of kRequiredKeys
  std::size_t key_count = 0;
  std::uint32_t max_key_generation = 0;
  bool has_header_key = false;
};

struct FirmwareInfo {
  std::optional<std::string> version_hint;
  std::size_t nca_count = 0;
  std::size_t meta_count = 0;
  bool looks_valid = false;
};

// The names a usable key file must hold, in the order they are reported missing.
inline constexpr std::string_view kRequiredKeys[] = {"header_key",
                                                     "aes_kek_generation_source",
                                                     "aes_key_generation_source",
                                                     "key_area_key_application_00",
                                                     "master_key_00",
                                                     "titlekek_00"};

// Parses line number `line_number` (from 1, without its line ending): nothing for a blank or
// comment line, the entry otherwise, or a KeyFile error carrying the line number.
NxResult<std::optional<KeyEntry>> parse_key_line(std::string_view line, std::uint64_t line_number);

// The required names absent from `keys`, in the order of kRequiredKeys.
std::vector<std::string> missing_required_keys(const KeySet& keys);

// Counts the keys, finds the newest key generation and lists the missing required names.
KeySummary summarize_keys(const KeySet& keys);

// Counts the NCA and meta NCA files directly inside the folder `path` (sub-folders, symbolic
// links and names that are not UTF-8 are not counted); the hint comes from the folder's name.
NxResult<FirmwareInfo> inspect_dir(const std::filesystem::path& path);

// Counts the NCA and meta NCA entries of the zip archive at `path`, sub-folders included, after
// opening every entry; the hint comes from the archive's file name.
NxResult<FirmwareInfo> inspect_zip(const std::filesystem::path& path);

// True when the ASCII-lower-cased `name` ends with ".cnmt.nca".
bool is_meta_nca_name(std::string_view name);

// The leftmost three whole digit runs joined by single dots in `name` ("17.0.1"), or nothing.
std::optional<std::string> version_hint(std::string_view name);

}  // namespace nx::firmware
