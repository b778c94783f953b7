#pragma once

#include <optional>
#include <string>

#include "json/value.hpp"

namespace json {

// A failure of reading JSON: a syntax error, or a value that does not fit the type asked for.
struct Error {
  std::string message;
  // Where the fault is, when the value came from a text.
  std::optional<Position> position;

  // The message, followed by " at line L column C" when the position is known.
  std::string text() const;
};

}  // namespace json
