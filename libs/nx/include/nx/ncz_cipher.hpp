#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <span>

// AES-128-CTR as NCZ sections use it: a 128-bit big-endian counter whose upper half is the
// section's stored counter and whose lower half is the section start / 16. One thread.
namespace nx::ncz {

// The initial counter block for a section that starts at byte `start` of the NCA.
std::array<std::uint8_t, 16> initial_counter(std::span<const std::uint8_t, 16> counter,
                                             std::uint64_t start);

class SectionCipher {
 public:
  SectionCipher();
  SectionCipher(const SectionCipher&) = delete;
  SectionCipher& operator=(const SectionCipher&) = delete;
  ~SectionCipher();

  // Starts the keystream at the beginning of the counter block `iv`.
  void reset(std::span<const std::uint8_t, 16> key, std::span<const std::uint8_t, 16> iv);
  // XORs the next bytes of the keystream into `data`, in place; the keystream runs on across
  // calls.
  void apply(std::span<std::byte> data);

 private:
  EVP_CIPHER_CTX* ctx_;
};

}  // namespace nx::ncz
