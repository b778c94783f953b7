#pragma once

// Placing the stand-in program (tests/standins) in a fixture folder, scripting it and reading
// what it recorded. Test programs that use it depend on the qv-standin target and link qv_json.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "json/parser.hpp"
#include "json/value.hpp"

namespace testing_support {

// The built stand-in program.
inline std::filesystem::path standin_binary() {
  return std::filesystem::path(QV_BIN_DIR) / "qv-standin";
}

enum class Placement { Symlink, Copy };

// Puts the stand-in at `program` (for example <root>/engine/mk8d-engine), creating the folders on
// the way and replacing whatever stood there; a copy is made executable. Its role is the file
// name. Answers `program`.
inline std::filesystem::path place_standin(const std::filesystem::path& program,
                                           Placement how = Placement::Symlink) {
  namespace fs = std::filesystem;
  fs::create_directories(program.parent_path());
  std::error_code ec;
  fs::remove(program, ec);
  if (how == Placement::Symlink) {
    fs::create_symlink(standin_binary(), program);
  } else {
    fs::copy_file(standin_binary(), program, fs::copy_options::overwrite_existing);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  }
  return program;
}

// Writes the script the stand-in at `program` runs (<program>.script), one verb per line.
inline void write_script(const std::filesystem::path& program, std::string_view script) {
  std::ofstream(program.string() + ".script", std::ios::binary | std::ios::trunc) << script;
}

// Every record the stand-in at `program` appended (<program>.record), one per run, in order.
// A line that is not JSON fails the test and is skipped.
inline std::vector<json::Value> standin_records(const std::filesystem::path& program) {
  std::vector<json::Value> records;
  std::ifstream in(program.string() + ".record", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    auto parsed = json::parse(line);
    if (!parsed) {
      ADD_FAILURE() << "stand-in record is not JSON: " << line;
      continue;
    }
    records.push_back(std::move(*parsed));
  }
  return records;
}

// The texts of a JSON array of strings (empty for anything else).
inline std::vector<std::string> json_texts(const json::Value* array) {
  std::vector<std::string> out;
  if (array == nullptr) return out;
  for (const auto& item : array->items)
    out.push_back(item.text);
  return out;
}

}  // namespace testing_support
