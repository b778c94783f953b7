#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "pkggen.hpp"
#include "temp_dir.hpp"

// Fresh folders and small files for the discovery tests.
namespace discovery_test {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Writes the package fixtures of tests/fixtures/pkggen into `out`.
inline void generate_packages(const fs::path& out) {
  testing_support::run_pkggen("packages", out);
}

// Writes the firmware fixtures of tests/fixtures/pkggen into `out`.
inline void generate_firmware(const fs::path& out) {
  testing_support::run_pkggen("firmware", out);
}

}  // namespace discovery_test
