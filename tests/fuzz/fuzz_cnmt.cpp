// Fuzzes the cnmt.xml reader (and the number parsers it uses).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nx/package.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)nx::package::parse_cnmt_xml(text);
  (void)nx::package::parse_decimal_u32(text);
  return 0;
}
