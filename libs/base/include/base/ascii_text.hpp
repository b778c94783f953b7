#pragma once

#include <string>
#include <string_view>

// Locale-free text helpers: the process locale (which GTK sets from the environment) must never
// change how a name, a number or a protocol word is read. Any thread.
namespace base::text {

// `c` with A to Z turned into a to z; every other byte unchanged.
constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with A to Z turned into a to z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// True when `text`, lower-cased for A to Z, starts with `lower_prefix` (already lower case).
bool starts_with_ascii_ci(std::string_view text, std::string_view lower_prefix);

// True when `text`, lower-cased for A to Z, ends with `lower_suffix` (already lower case).
bool ends_with_ascii_ci(std::string_view text, std::string_view lower_suffix);

// True for the ASCII digits 0 to 9.
constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// The value of one hexadecimal digit (either case), or -1 for any other character.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace base::text
