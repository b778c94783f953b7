#pragma once

#include <openssl/evp.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "components/download.hpp"
#include "https_server.hpp"
#include "i18n/tr.hpp"
#include "temp_dir.hpp"

namespace components_test {

namespace fs = std::filesystem;
using testing_support::HttpsServer;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// One server for the whole test program; every test serves files of its own names.
inline HttpsServer& server() {
  static HttpsServer instance;
  return instance;
}

// The client options that trust the test CA and keep loopback traffic away from any proxy.
inline components::DownloadOptions test_options(
    std::chrono::seconds stall = std::chrono::seconds(45)) {
  components::DownloadOptions options;
  options.http.extra_ca_file = testing_support::test_ca().ca_file;
  options.http.noproxy = "127.0.0.1,localhost";
  options.timings.stall = stall;
  return options;
}

// `size` pseudo-random bytes, different for every seed.
inline std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out)
    c = static_cast<char>(gen());
  return out;
}

// SHA-256 in lowercase hexadecimal through OpenSSL's one-shot call.
inline std::string sha256_of(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    const unsigned char b = digest[i];
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Serves `bytes` as /f/<name> and answers its digest.
inline std::string serve(const std::string& name, const std::string& bytes) {
  write_file(server().www() / name, bytes);
  return sha256_of(bytes);
}

// Every progress call, in order.
struct ProgressLog {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  components::DownloadProgress callback() {
    return [this](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); };
  }
};

// Italian for the lifetime of the object.
struct ItalianActive {
  ItalianActive() { i18n::ITALIAN.store(true); }
  ~ItalianActive() { i18n::ITALIAN.store(false); }
};

}  // namespace components_test
