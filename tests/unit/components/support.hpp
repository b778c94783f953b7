#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "components/download.hpp"
#include "https_server.hpp"
#include "i18n/tr.hpp"
#include "temp_dir.hpp"
#include "test_bytes.hpp"

namespace components_test {

namespace fs = std::filesystem;
using testing_support::HttpsServer;
using testing_support::random_bytes;
using testing_support::read_file;
using testing_support::sha256_of;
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
