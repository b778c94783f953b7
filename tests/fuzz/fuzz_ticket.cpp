// Fuzzes the ticket reader over one entry's bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_memfd.hpp"
#include "nx/package.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemFile file(data, size);
  base::FileReader reader(file.dup_fd());
  auto entry = nx::pfs0::entry_reader(reader, 0, size);
  (void)nx::package::ticket_title_id(entry, size);
  return 0;
}
