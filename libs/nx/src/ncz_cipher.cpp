#include "nx/ncz_cipher.hpp"

#include <climits>

namespace nx::ncz {

std::array<std::uint8_t, 16> initial_counter(std::span<const std::uint8_t, 16> counter,
                                             std::uint64_t start) {
  std::array<std::uint8_t, 16> iv{};
  // Only the first 8 stored bytes are the counter's upper half; the rest of the record is unused.
  for (int i = 0; i < 8; ++i)
    iv[i] = counter[i];
  const std::uint64_t block = start / 16;
  for (int i = 0; i < 8; ++i)
    iv[15 - i] = static_cast<std::uint8_t>(block >> (8 * i));
  return iv;
}

SectionCipher::SectionCipher() : ctx_(EVP_CIPHER_CTX_new()) {}

SectionCipher::~SectionCipher() {
  EVP_CIPHER_CTX_free(ctx_);
}

void SectionCipher::reset(std::span<const std::uint8_t, 16> key,
                          std::span<const std::uint8_t, 16> iv) {
  EVP_EncryptInit_ex(ctx_, EVP_aes_128_ctr(), nullptr, key.data(), iv.data());
}

void SectionCipher::apply(std::span<std::byte> data) {
  auto* p = reinterpret_cast<unsigned char*>(data.data());
  std::size_t left = data.size();
  while (left > 0) {
    // EVP takes an int length; a 1 MiB chunk never reaches it, but a caller's span might.
    const int n = static_cast<int>(left > (INT_MAX / 2) ? (INT_MAX / 2) : left);
    int out = 0;
    EVP_EncryptUpdate(ctx_, p, &out, p, n);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace nx::ncz
