#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace components {

// A running SHA-256 over bytes fed piece by piece. One thread.
class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything fed so far; the state is used up.
  std::array<std::uint8_t, 32> finish();

 private:
  struct FreeCtx {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, FreeCtx> ctx_;
};

// The digest as 64 lowercase hexadecimal digits, two per byte, high nibble first. Any thread.
std::string sha256_hex(std::span<const std::uint8_t, 32> digest);

}  // namespace components
