#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "temp_dir.hpp"

// Fresh folders and small files for the discovery tests.
namespace discovery_test {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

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
