#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh temporary folder, removed when the test program ends.
struct TempRoot {
  std::filesystem::path path;
  explicit TempRoot(const char* prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    path = mkdtemp(tmpl.data());
  }
  ~TempRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Runs the package fixture generator once per test program; `what` is "packages", "keys" or
// "firmware".
inline std::filesystem::path generated(const std::string& what) {
  static TempRoot root("nxpkg");
  static bool done = [] {
    std::string command = std::string(QV_PYTHON) + " '" + QV_SOURCE_DIR +
                          "/tests/fixtures/pkggen/pkggen.py' all '" + root.path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return true;
  }();
  (void)done;
  return root.path / what;
}
