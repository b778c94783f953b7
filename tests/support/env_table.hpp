#pragma once

#include <map>
#include <optional>
#include <string>

#include "sysenv/env.hpp"

namespace testing_support {

using EnvTable = std::map<std::string, std::string, std::less<>>;

// An environment that holds exactly the variables of `table`.
inline sysenv::Lookup env_table(EnvTable table) {
  return [table = std::move(table)](std::string_view name) -> std::optional<std::string> {
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace testing_support
