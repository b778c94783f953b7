#include "stages.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>

namespace bench {

StageTimes time_stages(const std::vector<unsigned char>& body, std::uint64_t section_size) {
  StageTimes t;
  std::vector<unsigned char> chunk(kChunk);

  auto start = Clock::now();
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, 31);
  ZSTD_inBuffer in{body.data(), body.size(), 0};
  std::uint64_t produced = 0;
  while (produced < section_size) {
    ZSTD_outBuffer out{chunk.data(), chunk.size(), 0};
    while (out.pos < out.size) {
      const std::size_t rc = ZSTD_decompressStream(dctx, &out, &in);
      if (ZSTD_isError(rc)) die("zstd decode");
      if (rc == 0 && in.pos == in.size) break;
    }
    produced += out.pos;
    if (out.pos == 0) break;
  }
  ZSTD_freeDCtx(dctx);
  if (produced != section_size) die("zstd decode: short output");
  t.zstd = seconds_since(start);

  start = Clock::now();
  EVP_CIPHER_CTX* aes = EVP_CIPHER_CTX_new();
  unsigned char iv[16] = {};
  EVP_EncryptInit_ex(aes, EVP_aes_128_ctr(), nullptr, kKey, iv);
  for (std::uint64_t done = 0; done < section_size; done += kChunk) {
    int len = 0;
    const int n = int(std::min<std::uint64_t>(kChunk, section_size - done));
    EVP_EncryptUpdate(aes, chunk.data(), &len, chunk.data(), n);
  }
  EVP_CIPHER_CTX_free(aes);
  t.aes = seconds_since(start);

  start = Clock::now();
  EVP_MD_CTX* sha = EVP_MD_CTX_new();
  EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
  for (std::uint64_t done = 0; done < section_size; done += kChunk) {
    EVP_DigestUpdate(sha, chunk.data(), std::min<std::uint64_t>(kChunk, section_size - done));
  }
  unsigned char d[32];
  unsigned int dl = 0;
  EVP_DigestFinal_ex(sha, d, &dl);
  EVP_MD_CTX_free(sha);
  t.sha256 = seconds_since(start);
  return t;
}

double time_plain_io(const fs::path& src, const fs::path& dst, std::uint64_t out_size) {
  std::vector<unsigned char> buf(kChunk, 0x5a);
  const auto start = Clock::now();
  int in = ::open(src.c_str(), O_RDONLY);
  int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) die("open");
  while (::read(in, buf.data(), buf.size()) > 0) {
  }
  for (std::uint64_t done = 0; done < out_size; done += kChunk) {
    write_all(out, buf.data(), std::size_t(std::min<std::uint64_t>(kChunk, out_size - done)));
  }
  if (::fdatasync(out) != 0) die("fdatasync");
  ::close(in);
  ::close(out);
  const double seconds = seconds_since(start);
  ::unlink(dst.c_str());
  return seconds;
}

}  // namespace bench
