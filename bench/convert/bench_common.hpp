// Shared pieces of the conversion benchmark: the synthetic package, the key it is encrypted
// with, and small helpers for files and timing.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Work is done in chunks of this size wherever the benchmark itself reads, writes or hashes.
inline constexpr std::size_t kChunk = 1 << 20;
inline constexpr unsigned char kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
inline constexpr unsigned char kCounter[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// The PFS0 header of a package with one entry named by a 32-digit id and ".ncz".
inline constexpr std::uint64_t kPfs0HeaderSize = 80;
inline constexpr std::uint64_t kNcaHeaderSize = 0x4000;

struct Generated {
  fs::path nsz;
  fs::path body;  // the compressed body alone, for the tools
  std::uint64_t nca_size = 0;
  std::string id;
};

// Writes DIR/bench.nsz and DIR/body.zst: one solid NCZ entry whose one AES-CTR section holds
// `section_size` bytes.
Generated generate(const fs::path& dir, std::uint64_t section_size);

double seconds_since(Clock::time_point t);
[[noreturn]] void die(const char* what);
void write_all(int fd, const void* p, std::size_t n);
std::vector<unsigned char> slurp(const fs::path& p);

}  // namespace bench
