#pragma once

#include <openssl/evp.h>
#include <zstd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../nx_pfs0/bytes.hpp"
#include "nx/pfs0_writer.hpp"

// Builds small NCAs, their NCZ entries and NSZ packages inside the tests, straight from the byte
// layout (random header, zero gaps, AES-128-CTR sections, zstd body).
namespace ncz_test {

using pfs0_test::Bytes;

struct Section {
  std::int64_t offset;
  std::int64_t size;
  std::int64_t crypto_type;
  std::uint8_t key_byte = 0x11;      // key = 16 times this byte
  std::uint8_t counter_byte = 0x22;  // counter = 8 times this byte, then 8 bytes 0xEE (ignored)
};

struct Nca {
  Bytes data;  // the NCA as the conversion must restore it
  Bytes body;  // the decompressed NCZ body
  std::string id;
};

inline std::string sha_id(const Bytes& data) {
  unsigned char d[32];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), d, &len, EVP_sha256(), nullptr);
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

inline Nca make_nca(const std::vector<Section>& sections, std::uint32_t seed = 7) {
  std::mt19937 rng(seed);
  std::int64_t end = 0x4000;
  for (const auto& s : sections)
    end = std::max(end, s.offset + s.size);
  Nca nca;
  nca.data.assign(std::size_t(end), std::byte{0});
  for (std::size_t i = 0; i < 0x4000; ++i)
    nca.data[i] = std::byte(rng());
  // Bytes before the first section are stored in the body as they are (the filler section).
  for (std::int64_t i = 0x4000; !sections.empty() && i < sections.front().offset; ++i) {
    nca.data[std::size_t(i)] = std::byte(rng() & 0x0F);
    nca.body.push_back(nca.data[std::size_t(i)]);
  }
  for (const auto& s : sections) {
    const std::int64_t start = std::max<std::int64_t>(s.offset, 0x4000);
    Bytes plain;
    for (std::int64_t i = start; i < s.offset + s.size; ++i) {
      // Runs of text with some noise: compressible like real content.
      plain.push_back(std::byte((i / 64) % 7 == 0 ? rng() : "quorvan"[i % 7]));
    }
    nca.body.insert(nca.body.end(), plain.begin(), plain.end());
    Bytes stored = plain;
    if (s.crypto_type == 3 || s.crypto_type == 4) {
      unsigned char key[16], iv[16];
      std::fill_n(key, 16, s.key_byte);
      std::fill_n(iv, 8, s.counter_byte);
      const std::uint64_t block = std::uint64_t(start) / 16;
      for (int k = 0; k < 8; ++k)
        iv[8 + k] = std::uint8_t(block >> (56 - 8 * k));
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      int out = 0;
      EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key, iv);
      auto* p = reinterpret_cast<unsigned char*>(stored.data());
      EVP_EncryptUpdate(ctx, p, &out, p, int(stored.size()));
      EVP_CIPHER_CTX_free(ctx);
    }
    std::copy(stored.begin(), stored.end(), nca.data.begin() + start);
  }
  nca.id = sha_id(nca.data);
  return nca;
}

inline Bytes section_table(const Nca& nca, const std::vector<Section>& sections) {
  Bytes b(nca.data.begin(), nca.data.begin() + 0x4000);
  pfs0_test::put(b, "NCZSECTN");
  pfs0_test::put64(b, sections.size());
  for (const auto& s : sections) {
    pfs0_test::put64(b, std::uint64_t(s.offset));
    pfs0_test::put64(b, std::uint64_t(s.size));
    pfs0_test::put64(b, std::uint64_t(s.crypto_type));
    pfs0_test::put64(b, 0);
    b.insert(b.end(), 16, std::byte{s.key_byte});
    b.insert(b.end(), 8, std::byte{s.counter_byte});
    b.insert(b.end(), 8, std::byte{0xEE});
  }
  return b;
}

inline Bytes zstd(const Bytes& in) {
  Bytes out(ZSTD_compressBound(in.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 3));
  return out;
}

// A solid NCZ entry: section table then one zstd frame of the body.
inline Bytes solid_ncz(const Nca& nca, const std::vector<Section>& sections) {
  Bytes b = section_table(nca, sections);
  Bytes z = zstd(nca.body);
  b.insert(b.end(), z.begin(), z.end());
  return b;
}

// A PFS0 file of the given entries (laid out by the library's own header builder).
inline Bytes package(const std::vector<std::pair<std::string, Bytes>>& items) {
  std::vector<nx::pfs0::PlannedEntry> planned;
  for (const auto& [name, data] : items)
    planned.push_back({name, data.size()});
  Bytes b = *nx::pfs0::build_header(planned);
  for (const auto& [name, data] : items)
    b.insert(b.end(), data.begin(), data.end());
  return b;
}

}  // namespace ncz_test
