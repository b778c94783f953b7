#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "temp_dir.hpp"

namespace testing_support {

// `text` single-quoted for the shell.
inline std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs the package, key-file and firmware fixture generator (tests/fixtures/pkggen) into `out`.
// `what` is "packages", "keys" or "firmware", or "all" for each of them in a sub-folder of its
// name.
inline void run_pkggen(std::string_view what, const std::filesystem::path& out) {
  const std::string command =
      std::string(QV_PYTHON) + " " +
      shell_quoted(std::string(QV_SOURCE_DIR) + "/tests/fixtures/pkggen/pkggen.py") + " " +
      std::string(what) + " " + shell_quoted(out.string());
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Everything the generator makes, in the sub-folders "packages", "keys" and "firmware"; generated
// once per test program and removed when it ends.
inline const std::filesystem::path& pkggen_fixtures() {
  static TempDir root;
  static const bool generated = [] {
    run_pkggen("all", root.path());
    return true;
  }();
  (void)generated;
  return root.path();
}

}  // namespace testing_support
