// Benchmark of the NSZ to NSP conversion. Generates one synthetic NSZ (one solid NCZ entry with an
// AES-CTR section of SIZE_MIB MiB, about half compressible), then times
//   (a) the conversion (`qv-dev nsz-convert`, a child process, so its peak RSS is its own),
//   (b) the same work by standard tools: zstd -dc | openssl enc -aes-128-ctr | tee | openssl dgst,
//   (c) the three stages (zstd, AES-128-CTR, SHA-256) one after the other in this process,
// checks that (a) and (b) produced the same bytes, and prints throughputs and ratios.
#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 1 << 20;
constexpr unsigned char kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr unsigned char kCounter[8] = {1, 2, 3, 4, 5, 6, 7, 8};

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void die(const char* what) {
  std::perror(what);
  std::exit(1);
}

void write_all(int fd, const void* p, std::size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t w = ::write(fd, c, n);
    if (w <= 0) die("write");
    c += w;
    n -= std::size_t(w);
  }
}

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

struct Generated {
  fs::path nsz;
  fs::path body;  // the compressed body alone, for the tools
  std::uint64_t nca_size = 0;
  std::string id;
};

// Writes DIR/bench.nsz and DIR/body.zst. The PFS0 header (80 bytes for one 36-character name)
// is written last, once the content id is known.
Generated generate(const fs::path& dir, std::uint64_t section_size) {
  Generated g;
  g.nsz = dir / "bench.nsz";
  g.body = dir / "body.zst";
  g.nca_size = 0x4000 + section_size;
  int nsz = ::open(g.nsz.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int body = ::open(g.body.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (nsz < 0 || body < 0) die("open");
  const std::uint64_t header_len = 80;
  if (::lseek(nsz, off_t(header_len), SEEK_SET) < 0) die("lseek");

  EVP_MD_CTX* sha = EVP_MD_CTX_new();
  EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
  EVP_CIPHER_CTX* aes = EVP_CIPHER_CTX_new();
  unsigned char iv[16] = {};
  std::memcpy(iv, kCounter, 8);
  iv[14] = 0x04;  // 0x4000 / 16
  EVP_EncryptInit_ex(aes, EVP_aes_128_ctr(), nullptr, kKey, iv);

  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::vector<unsigned char> head(0x4000);
  fill_plain(head, state, 0);
  EVP_DigestUpdate(sha, head.data(), head.size());
  std::vector<unsigned char> table(0x4010 + 64 - 0x4000, 0);
  std::memcpy(table.data(), "NCZSECTN", 8);
  table[8] = 1;
  const std::uint64_t off = 0x4000, size = section_size, type = 3;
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

  std::vector<unsigned char> header(header_len, 0);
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

struct Child {
  int status = -1;
  double seconds = 0;
  long max_rss_kib = 0;
};

Child run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) die("spawn");
  Child c;
  struct rusage usage {};
  int status = 0;
  if (::wait4(pid, &status, 0, &usage) < 0) die("wait4");
  c.seconds = seconds_since(start);
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  c.max_rss_kib = usage.ru_maxrss;
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

std::vector<unsigned char> slurp(const fs::path& p) {
  std::vector<unsigned char> data(fs::file_size(p));
  int fd = ::open(p.c_str(), O_RDONLY);
  std::size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::pread(fd, data.data() + got, data.size() - got, off_t(got));
    if (n <= 0) die("read");
    got += std::size_t(n);
  }
  ::close(fd);
  return data;
}

// (c): each stage alone over the same bytes, in 1 MiB chunks, on this thread.
double stage_sum(const fs::path& body_path, std::uint64_t section_size, double* parts) {
  const std::vector<unsigned char> body = slurp(body_path);
  std::vector<unsigned char> chunk(kChunk);

  auto t = Clock::now();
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
  parts[0] = seconds_since(t);

  t = Clock::now();
  EVP_CIPHER_CTX* aes = EVP_CIPHER_CTX_new();
  unsigned char iv[16] = {};
  EVP_EncryptInit_ex(aes, EVP_aes_128_ctr(), nullptr, kKey, iv);
  for (std::uint64_t done = 0; done < section_size; done += kChunk) {
    int len = 0;
    const int n = int(std::min<std::uint64_t>(kChunk, section_size - done));
    EVP_EncryptUpdate(aes, chunk.data(), &len, chunk.data(), n);
  }
  EVP_CIPHER_CTX_free(aes);
  parts[1] = seconds_since(t);

  t = Clock::now();
  EVP_MD_CTX* sha = EVP_MD_CTX_new();
  EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
  for (std::uint64_t done = 0; done < section_size; done += kChunk) {
    EVP_DigestUpdate(sha, chunk.data(), std::min<std::uint64_t>(kChunk, section_size - done));
  }
  unsigned char d[32];
  unsigned int dl = 0;
  EVP_DigestFinal_ex(sha, d, &dl);
  EVP_MD_CTX_free(sha);
  parts[2] = seconds_since(t);
  return parts[0] + parts[1] + parts[2];
}

bool same_bytes(const fs::path& a, std::uint64_t a_offset, const fs::path& b, std::uint64_t n) {
  int fa = ::open(a.c_str(), O_RDONLY), fb = ::open(b.c_str(), O_RDONLY);
  std::vector<unsigned char> x(kChunk), y(kChunk);
  bool same = fs::file_size(b) == n;
  for (std::uint64_t at = 0; same && at < n; at += kChunk) {
    const std::size_t len = std::size_t(std::min<std::uint64_t>(kChunk, n - at));
    same = ::pread(fa, x.data(), len, off_t(a_offset + at)) == ssize_t(len) &&
           ::pread(fb, y.data(), len, off_t(at)) == ssize_t(len) &&
           std::memcmp(x.data(), y.data(), len) == 0;
  }
  ::close(fa);
  ::close(fb);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_convert SIZE_MIB [DIR (default /dev/shm)]\n");
    return 2;
  }
  const std::uint64_t mib = std::stoull(argv[1]);
  const fs::path base = argc > 2 ? argv[2] : "/dev/shm";
  const fs::path dir = base / ("qv-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::uint64_t section = mib << 20;

  auto t = Clock::now();
  Generated g = generate(dir, section);
  std::printf("generated %s: %llu MiB NCA, %.1f MiB NSZ in %.2fs\n", g.nsz.c_str(),
              (unsigned long long)(g.nca_size >> 20), fs::file_size(g.nsz) / 1048576.0,
              seconds_since(t));

  // (a) the conversion.
  // GNU time reports the converter's own peak RSS: a child spawned from this process would share
  // its memory until exec and inherit this process's high-water mark.
  const fs::path rss_file = dir / "rss.txt";
  Child conv = run({"/usr/bin/time", "-f", "%M", "-o", rss_file.string(),
                    std::string(QV_BIN_DIR) + "/qv-dev", "nsz-convert", g.nsz.string(),
                    (dir / "out").string(), "bench.nsp"});
  {
    const auto text = slurp(rss_file);
    conv.max_rss_kib = std::stol(std::string(text.begin(), text.end()));
  }
  if (conv.status != 0) {
    std::fprintf(stderr, "conversion failed (status %d)\n", conv.status);
    return 1;
  }

  // (b) four processes of the standard tools.
  const std::string pipeline = "zstd -dc '" + g.body.string() +
                               "' | openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f "
                               "-iv 01020304050607080000000000000400 | tee '" +
                               (dir / "tools.bin").string() + "' | openssl dgst -sha256 >/dev/null";
  Child tools = run({"/bin/sh", "-c", pipeline});
  if (tools.status != 0) {
    std::fprintf(stderr, "pipeline failed\n");
    return 1;
  }
  const fs::path nsp = dir / "out" / "bench.nsp";
  const bool agree = same_bytes(nsp, 80 + 0x4000, dir / "tools.bin", section);

  // (c) the in-process stage sum.
  double parts[3];
  const double sum = stage_sum(g.body, section, parts);

  const double gb = double(g.nca_size) / 1e9;
  const double a = gb / conv.seconds, b = gb / tools.seconds, c = double(section) / 1e9 / sum;
  std::printf("(a) conversion      %7.3fs  %6.3f GB/s  peak RSS %.1f MiB\n", conv.seconds, a,
              conv.max_rss_kib / 1024.0);
  std::printf("(b) tool pipeline   %7.3fs  %6.3f GB/s  output %s\n", tools.seconds, b,
              agree ? "identical to ours" : "DIFFERS FROM OURS");
  std::printf("(c) stage sum       %7.3fs  %6.3f GB/s  (zstd %.3fs, aes %.3fs, sha256 %.3fs)\n",
              sum, c, parts[0], parts[1], parts[2]);
  std::printf("ratios: a/c = %.2f (target >= 0.85), a/b = %.2f (target >= 1.4)\n", a / c, a / b);

  // QV_BENCH_KEEP=1 keeps the files for profiling.
  if (const char* keep = std::getenv("QV_BENCH_KEEP");
      keep == nullptr || std::string(keep) != "1") {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return agree ? 0 : 1;
}
