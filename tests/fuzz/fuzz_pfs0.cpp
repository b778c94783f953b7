// Fuzzes the PFS0 reader and, through the same bytes, the whole package inspector (ticket,
// cnmt.xml and NCZ headers inside the container).
#include <cstddef>
#include <cstdint>

#include "fuzz_memfd.hpp"
#include "nx/package.hpp"
#include "nx/pfs0.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemFile file(data, size);
  if (auto archive = nx::pfs0::parse(base::FileReader(file.dup_fd()))) {
    for (const auto& entry : archive->entries) {
      auto reader = nx::pfs0::entry_reader(*archive, entry);
      std::byte buf[64];
      (void)nx::pfs0::entry_read(reader, buf);
    }
    (void)nx::pfs0::find_entry_by_suffix(archive->entries, ".cnmt.xml");
  }
  (void)nx::package::inspect(file.path());
  return 0;
}
