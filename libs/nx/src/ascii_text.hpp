#pragma once

#include <string>
#include <string_view>

// Locale-free text helpers of the package and firmware readers: the process locale (which GTK
// sets from the environment) must never change how a name or a number is read.
namespace nx::text {

// `text` with A to Z turned into a to z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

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

}  // namespace nx::text
