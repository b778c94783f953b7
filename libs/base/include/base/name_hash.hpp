#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Short names derived from longer ones: the output locks' file names and the launcher's
// per-folder application id.
namespace base {

// FNV-1a, 64 bits: stable across runs and builds, which std::hash does not promise.
std::uint64_t stable_hash(std::string_view bytes);

// `value` as 16 lowercase hexadecimal digits.
std::string hex16(std::uint64_t value);

}  // namespace base
