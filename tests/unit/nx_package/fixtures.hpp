#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pkggen.hpp"

// Runs the package fixture generator once per test program; `what` is "packages", "keys" or
// "firmware".
inline std::filesystem::path generated(const std::string& what) {
  return testing_support::pkggen_fixtures() / what;
}
