#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Line-by-line editing of a Qt-style INI file, in which every setting is a pair of lines:
// "key\default=false" and "key=value". Lines the editor does not own keep their text and place.
namespace eden {

// The section `name`: the index of its header line (the first line whose trimmed text is
// "[name]", case-sensitive) and the index of its end, exclusive (the next line whose very first
// character is "["), or nothing when no header matches. Any thread.
std::optional<std::pair<std::size_t, std::size_t>> find_ini_section(
    const std::vector<std::string>& lines, std::string_view name);

// Sets `key` in `section`: every line of the section that begins with key + "\default=" becomes
// the default line, every other line that begins with key + "=" becomes the value line, and the
// lines not found are added after the section's last non-blank line. A missing section is
// appended at the end (after one empty line when the last line is not empty). Any thread.
void set_ini_value(std::vector<std::string>& lines, std::string_view section, std::string_view key,
                   std::string_view value);
void set_ini_value(std::vector<std::string>& lines, std::string_view section, std::string_view key,
                   bool value);
void set_ini_value(std::vector<std::string>& lines, std::string_view section, std::string_view key,
                   std::uint32_t value);
void set_ini_value(std::vector<std::string>& lines, std::string_view section, std::string_view key,
                   std::uint8_t value);
// A string literal would otherwise pick the boolean setter.
void set_ini_value(std::vector<std::string>& lines, std::string_view section, std::string_view key,
                   const char* value) = delete;

}  // namespace eden
