#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_app.hpp"
#include "logs/logs.hpp"
#include "pkggen.hpp"
#include "temp_dir.hpp"

namespace prepare_test {

namespace fs = std::filesystem;

// Writes a zip archive with the independent generator (tests/fixtures/zipgen): entries "NAME=TEXT"
// and its options (--corrupt NAME, --encrypt NAME, --deflate).
inline void make_zip(const fs::path& out, const std::vector<std::string>& args) {
  std::string command = std::string(QV_PYTHON) + " " +
                        testing_support::shell_quoted(std::string(QV_SOURCE_DIR) +
                                                      "/tests/fixtures/zipgen/zipgen.py") +
                        " " + testing_support::shell_quoted(out.string());
  for (const auto& a : args)
    command += " " + testing_support::shell_quoted(a);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The step events recorded so far, parsed, for the step `id` (every step when empty).
inline std::vector<nlohmann::json> steps(lib_test::RecordingApp& app, const std::string& id = "") {
  std::vector<nlohmann::json> out;
  for (const auto& e : app.events()) {
    if (e.name != "prepare://step") continue;
    auto j = nlohmann::json::parse(e.payload);
    if (id.empty() || j["id"] == id) out.push_back(j);
  }
  return out;
}

// The launcher log's lines without their time stamps.
inline std::vector<std::string> log_texts(const fs::path& log) {
  std::vector<std::string> out;
  std::string text = testing_support::read_file(log);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    std::size_t close = line.find("] ");
    out.push_back(close == std::string::npos ? line : line.substr(close + 2));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

inline bool has_line(const fs::path& log, const std::string& line) {
  for (const auto& l : log_texts(log))
    if (l == line) return true;
  return false;
}

// A temporary folder with the launcher log opened inside it.
class WithLog : public ::testing::Test {
 protected:
  void SetUp() override { logs::init_log(log_path()); }
  fs::path log_path() const { return tmp / "launcher.log"; }
  testing_support::TempDir tmp;
  lib_test::RecordingApp app;
};

}  // namespace prepare_test
