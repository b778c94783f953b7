#include "base/numbers.hpp"

#include "base/ascii_text.hpp"
#include "base/text.hpp"

namespace base::text {

namespace {

// Digits of `base` (10 or 16) after an optional "+", at least one, whose value fits 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, unsigned base) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = hex_digit_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return std::nullopt;
    if (value > (UINT64_MAX - static_cast<std::uint64_t>(digit)) / base) return std::nullopt;
    value = value * base + static_cast<std::uint64_t>(digit);
  }
  return value;
}

}  // namespace

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
  return parse_unsigned(trim_unicode_space(text), 10);
}

std::optional<std::uint64_t> parse_hex_u64(std::string_view text) {
  return parse_unsigned(text, 16);
}

}  // namespace base::text
