#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>

#include "bench_common.hpp"

namespace bench {

namespace {

// The section's plaintext: 4 KiB pieces that alternate between random bytes and repeated text,
// which compresses to roughly half, like game content.
void fill_plain(std::vector<unsigned char>& buf, std::uint64_t& state, std::uint64_t at) {
  static const char text[] = "Quorvan launcher benchmark: sample text of a typical game asset. ";
  for (std::size_t i = 0; i < buf.size(); i += 4096) {
    unsigned char* p = buf.data() + i;
    const std::size_t n = std::min<std::size_t>(4096, buf.size() - i);
    if (((at + i) / 4096) % 2 == 0) {
      for (std::size_t k = 0; k + 8 <= n; k += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(p + k, &state, 8);
      }
    } else {
      for (std::size_t k = 0; k < n; ++k)
        p[k] = text[(at + i + k) % (sizeof text - 1)];
    }
  }
}

}  // namespace

// The PFS0 header is written last, once the content id (the digest's first half) is known.
Generated generate(const fs::path& dir, std::uint64_t section_size) {
  Generated g;
  g.nsz = dir / "bench.nsz";
  g.body = dir / "body.zst";
  g.nca_size = kNcaHeaderSize + section_size;
  int nsz = ::open(g.nsz.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int body = ::open(g.body.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (nsz < 0 || body < 0) die("open");
  if (::lseek(nsz, off_t(kPfs0HeaderSize), SEEK_SET) < 0) die("lseek");

  EVP_MD_CTX* sha = EVP_MD_CTX_new();
  EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
  EVP_CIPHER_CTX* aes = EVP_CIPHER_CTX_new();
  unsigned char iv[16] = {};
  std::memcpy(iv, kCounter, 8);
  iv[14] = 0x04;  // the section starts at 0x4000, block 0x400
  EVP_EncryptInit_ex(aes, EVP_aes_128_ctr(), nullptr, kKey, iv);

  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::vector<unsigned char> head(kNcaHeaderSize);
  fill_plain(head, state, 0);
  EVP_DigestUpdate(sha, head.data(), head.size());
  // "NCZSECTN", one section record {offset, size, crypto type 3, reserved, key, counter}.
  std::vector<unsigned char> table(16 + 64, 0);
  std::memcpy(table.data(), "NCZSECTN", 8);
  table[8] = 1;
  const std::uint64_t off = kNcaHeaderSize, size = section_size, type = 3;
  std::memcpy(&table[16], &off, 8);
  std::memcpy(&table[24], &size, 8);
  std::memcpy(&table[32], &type, 8);
  std::memcpy(&table[48], kKey, 16);
  std::memcpy(&table[64], kCounter, 8);
  write_all(nsz, head.data(), head.size());
  write_all(nsz, table.data(), table.size());
  std::uint64_t entry_size = head.size() + table.size();

  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_nbWorkers, 4);
  std::vector<unsigned char> plain(kChunk), cipher(kChunk), zout(ZSTD_CStreamOutSize());
  for (std::uint64_t at = 0; at < section_size;) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(kChunk, section_size - at));
    plain.resize(n);
    fill_plain(plain, state, at);
    at += n;
    int len = 0;
    EVP_EncryptUpdate(aes, cipher.data(), &len, plain.data(), int(n));
    EVP_DigestUpdate(sha, cipher.data(), n);
    ZSTD_inBuffer in{plain.data(), n, 0};
    const ZSTD_EndDirective mode = at == section_size ? ZSTD_e_end : ZSTD_e_continue;
    for (;;) {
      ZSTD_outBuffer out{zout.data(), zout.size(), 0};
      const std::size_t left = ZSTD_compressStream2(cctx, &out, &in, mode);
      if (ZSTD_isError(left)) die("zstd");
      write_all(nsz, zout.data(), out.pos);
      write_all(body, zout.data(), out.pos);
      entry_size += out.pos;
      if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) break;
    }
  }
  ZSTD_freeCCtx(cctx);
  unsigned char digest[32];
  unsigned int dlen = 0;
  EVP_DigestFinal_ex(sha, digest, &dlen);
  EVP_MD_CTX_free(sha);
  EVP_CIPHER_CTX_free(aes);
  static const char* hex = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    g.id += hex[digest[i] >> 4];
    g.id += hex[digest[i] & 15];
  }

  std::vector<unsigned char> header(kPfs0HeaderSize, 0);
  const std::uint32_t count = 1, strings = 40;
  std::memcpy(header.data(), "PFS0", 4);
  std::memcpy(&header[4], &count, 4);
  std::memcpy(&header[8], &strings, 4);
  std::memcpy(&header[24], &entry_size, 8);
  const std::string name = g.id + ".ncz";
  std::memcpy(&header[40], name.data(), name.size());
  if (::pwrite(nsz, header.data(), header.size(), 0) != ssize_t(header.size())) die("pwrite");
  ::close(nsz);
  ::close(body);
  return g;
}

}  // namespace bench
