#include "json/error.hpp"

#include <fmt/core.h>

namespace json {

std::string Error::text() const {
  if (!position) return message;
  return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

}  // namespace json
