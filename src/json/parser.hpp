#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "json/error.hpp"
#include "json/value.hpp"

namespace json {

// One value read from the start of a text, and the offset just past it.
struct Prefix {
  Value value;
  std::size_t end = 0;
};

// Any thread. Reads one JSON value from the start of `text` (white space before it is skipped)
// and leaves whatever follows it unread. Every value carries its position. Strings must be
// valid UTF-8; a lone UTF-16 surrogate escape is an error; nesting deeper than 128 is refused.
[[nodiscard]] std::expected<Prefix, Error> parse_prefix(std::string_view text);

// Any thread. Reads `text` as one JSON value; only white space (space, tab, line feed, carriage
// return) may follow it, anything else fails with "trailing characters".
[[nodiscard]] std::expected<Value, Error> parse(std::string_view text);

// Any thread. The error for the first character after `offset` that is not JSON white space, or
// nothing when only white space is left.
[[nodiscard]] std::expected<void, Error> expect_only_whitespace(std::string_view text,
                                                                std::size_t offset);

// Any thread. The line and column of byte `offset` of `text`.
Position position_of(std::string_view text, std::size_t offset);

}  // namespace json
