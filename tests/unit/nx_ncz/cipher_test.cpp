#include <gtest/gtest.h>

#include "nx/ncz_cipher.hpp"

namespace {

std::vector<std::byte> unhex(std::string_view h) {
  std::vector<std::byte> out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    out.push_back(std::byte(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> arr(std::string_view h) {
  std::array<std::uint8_t, N> a{};
  auto b = unhex(h);
  for (std::size_t i = 0; i < N; ++i)
    a[i] = std::uint8_t(b[i]);
  return a;
}

TEST(SectionCipher, MatchesTheNistCtrVectorAcrossSplitCalls) {
  // NIST SP 800-38A F.5.1, the first two blocks, applied in pieces of 5 and 27 bytes.
  nx::ncz::SectionCipher cipher;
  cipher.reset(arr<16>("2b7e151628aed2a6abf7158809cf4f3c"),
               arr<16>("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
  auto data = unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  cipher.apply(std::span(data).first(5));
  cipher.apply(std::span(data).subspan(5));
  EXPECT_EQ(data, unhex("874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"));
}

TEST(SectionCipher, CounterIsStoredHighHalfAndStartBlockAndIgnoresTheTail) {
  auto counter = arr<16>("0102030405060708deadbeefdeadbeef");
  EXPECT_EQ(nx::ncz::initial_counter(counter, 0x8000), arr<16>("01020304050607080000000000000800"));
  // An unaligned start uses the counter block it falls in.
  EXPECT_EQ(nx::ncz::initial_counter(counter, 0x8009), arr<16>("01020304050607080000000000000800"));
  EXPECT_EQ(nx::ncz::initial_counter(counter, 0x123456789abcdef0ull),
            arr<16>("01020304050607080123456789abcdef"));
}

}  // namespace
