#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Locale-free number reading. Any thread.
namespace base::text {

// A decimal number with an optional "+", Unicode white space trimmed around it, that fits 64
// bits, or nothing.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

// Hexadecimal digits (either case) with an optional "+" that fit 64 bits, or nothing.
std::optional<std::uint64_t> parse_hex_u64(std::string_view text);

}  // namespace base::text
