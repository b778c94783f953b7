#include "sysenv/env.hpp"

#include <cstdlib>

namespace sysenv {

std::optional<std::string> process(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace sysenv
