#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_dir.hpp"

// A fresh folder per test, removed afterwards, with small helpers to lay out files in it.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = dir_.path(); }

  // Writes `text` to root/relative, creating the folders on the way; returns the full path.
  std::filesystem::path touch(const std::filesystem::path& relative, const std::string& text = "") {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path mkdir(const std::filesystem::path& relative) {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path);
    return path;
  }

  testing_support::TempDir dir_;
  std::filesystem::path root_;
};
