// Fuzzes the restoration of one NCZ entry (zstd streams or blocks, gaps, AES-CTR sections) into a
// PFS0 writer whose output is thrown away.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "fuzz_memfd.hpp"
#include "nx/ncz.hpp"
#include "nx/ncz_restore.hpp"
#include "nx/pfs0_writer.hpp"

namespace {

// Restored NCAs above this size are skipped: they only measure the disk, not the parser.
constexpr std::uint64_t kMaxRestored = 64ull * 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemFile file(data, size);
  base::FileReader reader(file.dup_fd());
  auto header_reader = nx::pfs0::entry_reader(reader, 0, size);
  auto header = nx::ncz::read_header(header_reader, size);
  if (!header || header->content_end > kMaxRestored) return 0;

  auto out = base::FileWriter::create("/dev/null", 64 * 1024);
  if (!out) return 0;
  const char* name = "0123456789abcdef0123456789abcdef.nca";
  auto writer = nx::pfs0::new_writer({{name, header->content_end}}, *out);
  if (!writer) return 0;
  nx::pfs0::HashingEntryWriter hashing(*writer);
  nx::ncz::RestoreBuffers buffers;
  nx::ncz::Progress progress = [](std::uint64_t, std::uint64_t, std::string_view) {};
  std::atomic<bool> cancel{false};
  auto entry = nx::pfs0::entry_reader(reader, 0, size);
  (void)nx::ncz::restore_entry(entry, size, name, hashing, buffers, 0, header->content_end,
                               progress, cancel);
  return 0;
}
