#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_text.hpp"
#include "nx/firmware.hpp"

namespace nx::firmware {

namespace {

constexpr std::string_view kGenerationPrefixes[] = {"master_key_", "key_area_key_application_",
                                                    "titlekek_"};

// The key generation a name carries: the hexadecimal rest after a generation prefix, when it is
// non-empty, all hex digits and fits 32 bits.
std::optional<std::uint32_t> key_generation(std::string_view name) {
  for (std::string_view prefix : kGenerationPrefixes) {
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    if (rest.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : rest) {
      int digit = base::text::hex_digit_value(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> missing_required_keys(const KeySet& keys) {
  std::vector<std::string> missing;
  for (std::string_view name : kRequiredKeys) {
    if (!keys.contains(std::string(name))) missing.emplace_back(name);
  }
  return missing;
}

KeySummary summarize_keys(const KeySet& keys) {
  KeySummary summary;
  summary.key_count = keys.size();
  summary.has_header_key = keys.contains("header_key");
  for (const auto& [name, value] : keys) {
    if (auto generation = key_generation(name)) {
      summary.max_key_generation = std::max(summary.max_key_generation, *generation);
    }
  }
  summary.missing_required = missing_required_keys(keys);
  return summary;
}

}  // namespace nx::firmware
