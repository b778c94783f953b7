#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "json/error.hpp"
#include "json/value.hpp"

namespace json {

// Receives the pieces of one JSON text in the order they are read, so that a reader can keep only
// what it needs instead of a tree of the whole text. Each value starts with one call (a scalar, or
// begin_array / begin_object that end_array / end_object close); inside an object, key() comes
// before each member's value. `at` is where the value or the key starts.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual void null_value(Position at) = 0;
  virtual void boolean(bool value, Position at) = 0;
  // `lexeme` is the number exactly as written ("80", "80.0", "8e1").
  virtual void number(std::string_view lexeme, Position at) = 0;
  virtual void string(std::string&& value, Position at) = 0;
  virtual void begin_array(Position at) = 0;
  virtual void end_array() = 0;
  virtual void begin_object(Position at) = 0;
  virtual void key(std::string&& name, Position at) = 0;
  virtual void end_object() = 0;
};

// Any thread. Reads one JSON value from the start of `text` (white space before it is skipped)
// as parse_prefix does, with the same rules and error texts, handing its pieces to `handler`;
// answers the offset just past the value. On an error the handler has seen only a part of it.
[[nodiscard]] std::expected<std::size_t, Error> read_prefix_events(std::string_view text,
                                                                   Handler& handler);

// Any thread. Reads `text` as one JSON value as parse does, handing its pieces to `handler`.
[[nodiscard]] std::expected<void, Error> read_events(std::string_view text, Handler& handler);

}  // namespace json
