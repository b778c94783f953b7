#include <cstdint>
#include <string>
#include <string_view>

#include "base/numbers.hpp"
#include "nx/package.hpp"

namespace nx::package {

NxResult<std::uint32_t> parse_decimal_u32(std::string_view text) {
  auto value = base::text::parse_decimal_u64(text);
  if (!value || *value > UINT32_MAX) {
    return std::unexpected(NxError::invalid("invalid decimal u32 '" + std::string(text) + "'"));
  }
  return static_cast<std::uint32_t>(*value);
}

}  // namespace nx::package
