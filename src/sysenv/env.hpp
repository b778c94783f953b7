#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The process environment, behind one seam: modules that read environment variables take a
// `sysenv::Lookup`, so tests hand them a table instead of changing the real environment.
namespace sysenv {

// Reads one environment variable: its bytes, or nothing when it is not set.
using Lookup = std::function<std::optional<std::string>(std::string_view name)>;

// The real process environment. Any thread (the launcher never changes its own environment).
std::optional<std::string> process(std::string_view name);

}  // namespace sysenv
