// Fuzzes the NCZ header reader over one entry's bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_memfd.hpp"
#include "nx/ncz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemFile file(data, size);
  base::FileReader reader(file.dup_fd());
  auto entry = nx::pfs0::entry_reader(reader, 0, size);
  if (auto header = nx::ncz::read_header(entry, size)) {
    (void)nx::ncz::content_end(header->sections);
  }
  return 0;
}
