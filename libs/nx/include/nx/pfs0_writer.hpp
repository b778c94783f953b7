#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/file_io.hpp"
#include "nx/error.hpp"

// The PFS0 container: writing in one pass, header first, and hashing what is written. All calls
// run on the caller's thread.
namespace nx::pfs0 {

// One entry of a PFS0 file to be written.
struct PlannedEntry {
  std::string name;
  std::uint64_t size = 0;
};

// The complete header for `planned` (magic, counts, entry table, padded string table).
NxResult<std::vector<std::byte>> build_header(std::span<const PlannedEntry> planned);

// Writes entries strictly in planned order into a borrowed buffered output. Entries of size 0
// count as written as soon as the writer reaches them, so a package with an empty entry works.
struct Pfs0Writer {
  std::vector<PlannedEntry> planned;
  base::FileWriter* out = nullptr;
  std::size_t index = 0;
  std::uint64_t written = 0;
  bool finished = false;
};

// Builds the header, writes it to `out` and returns a writer at the first entry.
NxResult<Pfs0Writer> new_writer(std::vector<PlannedEntry> planned, base::FileWriter& out);
// Appends `data` to the current entry; refuses more than its declared size (writing nothing).
NxResult<void> write_entry_data(Pfs0Writer& w, std::span<const std::byte> data);
// Checks that every entry was written (once), then always flushes the output.
NxResult<void> finish_writer(Pfs0Writer& w);

// Writes through a Pfs0Writer and keeps a SHA-256 of everything written and its length. Writing
// and hashing are separate steps touching separate state, so one thread may write a range while
// another hashes it (the conversion's pipeline does); each step stays on one thread at a time.
class HashingEntryWriter {
 public:
  explicit HashingEntryWriter(Pfs0Writer& writer);
  HashingEntryWriter(const HashingEntryWriter&) = delete;
  HashingEntryWriter& operator=(const HashingEntryWriter&) = delete;
  ~HashingEntryWriter();

  Pfs0Writer& writer() { return *writer_; }
  std::uint64_t count() const { return count_; }
  // Writes the range through the writer without hashing it; errors as write_all_hashed.
  std::expected<void, base::IoError> write(std::span<const std::byte> data);
  // Adds the range to the digest and the count without writing it.
  void hash(std::span<const std::byte> data);
  // Flushes the writer's buffered output.
  std::expected<void, base::IoError> flush();
  // The SHA-256 of everything written so far; the state is consumed.
  std::array<std::uint8_t, 32> finish_digest();

 private:
  Pfs0Writer* writer_;
  EVP_MD_CTX* sha_;
  std::uint64_t count_ = 0;
};

// Writes the whole range and hashes it. A writer Io error passes unchanged; any other NxError
// becomes an IoError of kind Other carrying its text. An empty range does nothing.
std::expected<void, base::IoError> write_all_hashed(HashingEntryWriter& w,
                                                    std::span<const std::byte> data);

}  // namespace nx::pfs0
