#pragma once

// Test data and its digest: pseudo-random bytes, and their SHA-256 through OpenSSL, an oracle
// apart from the launcher's own hashing. Test programs that call sha256_of link OpenSSL::Crypto.

#include <openssl/evp.h>

#include <cstddef>
#include <random>
#include <string>

namespace testing_support {

// `size` pseudo-random bytes, the same for the same seed and different for every seed.
inline std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out)
    c = static_cast<char>(gen());
  return out;
}

// SHA-256 of `bytes` in lowercase hexadecimal.
inline std::string sha256_of(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

}  // namespace testing_support
