// Fuzzes the key-file line parser; every line is tried as line 1 (byte-order marks dropped) and as
// a later line, and the entries found are summarised.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nx/firmware.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  nx::firmware::KeySet keys;
  for (std::uint64_t number : {1, 2}) {
    auto entry = nx::firmware::parse_key_line(line, number);
    if (entry && *entry) keys[(*entry)->name] = (*entry)->value;
  }
  (void)nx::firmware::summarize_keys(keys);
  (void)nx::firmware::version_hint(line);
  return 0;
}
