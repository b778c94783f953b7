// Fuzzes the firmware zip inspection (libzip with ZIP_CHECKCONS, every entry opened).
#include <cstddef>
#include <cstdint>

#include "fuzz_memfd.hpp"
#include "nx/firmware.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemFile file(data, size);
  (void)nx::firmware::inspect_zip(file.path());
  return 0;
}
