#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// Fresh folders and small files for the discovery tests.
namespace discovery_test {

namespace fs = std::filesystem;

// A fresh temporary folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qv-disc-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Writes the package fixtures of tests/fixtures/pkggen into `out`, once per call.
inline void generate_packages(const fs::path& out) {
  const std::string cmd = std::string(QV_PYTHON) + " '" + QV_SOURCE_DIR +
                          "/tests/fixtures/pkggen/pkggen.py' packages '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Writes the firmware fixtures of tests/fixtures/pkggen into `out`.
inline void generate_firmware(const fs::path& out) {
  const std::string cmd = std::string(QV_PYTHON) + " '" + QV_SOURCE_DIR +
                          "/tests/fixtures/pkggen/pkggen.py' firmware '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace discovery_test
