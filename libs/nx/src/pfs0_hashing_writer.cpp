#include <openssl/evp.h>

#include "nx/pfs0_writer.hpp"

namespace nx::pfs0 {

HashingEntryWriter::HashingEntryWriter(Pfs0Writer& writer)
    : writer_(&writer), sha_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(sha_, EVP_sha256(), nullptr);
}

HashingEntryWriter::~HashingEntryWriter() {
  EVP_MD_CTX_free(sha_);
}

std::expected<void, base::IoError> HashingEntryWriter::flush() {
  return writer_->out->flush();
}

std::array<std::uint8_t, 32> HashingEntryWriter::finish_digest() {
  std::array<std::uint8_t, 32> digest{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(sha_, digest.data(), &len);
  return digest;
}

std::expected<void, base::IoError> HashingEntryWriter::write(std::span<const std::byte> data) {
  if (data.empty()) return {};
  if (auto ok = write_entry_data(*writer_, data); !ok) {
    if (const base::IoError* io = ok.error().io_error()) return std::unexpected(*io);
    return std::unexpected(base::IoError::other(ok.error().text()));
  }
  return {};
}

void HashingEntryWriter::hash(std::span<const std::byte> data) {
  if (data.empty()) return;
  EVP_DigestUpdate(sha_, data.data(), data.size());
  count_ += data.size();
}

std::expected<void, base::IoError> write_all_hashed(HashingEntryWriter& w,
                                                    std::span<const std::byte> data) {
  if (auto ok = w.write(data); !ok) return ok;
  w.hash(data);
  return {};
}

}  // namespace nx::pfs0
