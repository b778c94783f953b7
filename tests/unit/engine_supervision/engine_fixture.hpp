#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "json/parser.hpp"
#include "logs/logs.hpp"
#include "process/process.hpp"
#include "recording_app.hpp"
#include "standin.hpp"
#include "temp_dir.hpp"

namespace engine_test {

namespace fs = std::filesystem;

// Per test: a fixture folder with logs/, the launcher log opened inside it, and helpers to start a
// stand-in engine the way the launch does (stdin null, both outputs piped).
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_ / "logs");
    logs::init_log(launcher_log());
  }

  fs::path launcher_log() const { return tmp_ / "logs" / "launcher.log"; }
  fs::path engine_log() const { return tmp_ / "logs" / "engine.log"; }

  // The stand-in `name` (default the Emulator engine) in the fixture's engine folder.
  fs::path place(std::string_view script, std::string_view name = "quorvan-engine") {
    fs::path program = testing_support::place_standin(tmp_ / "engine" / name);
    testing_support::write_script(program, script);
    return program;
  }

  process::Child start(const fs::path& program, std::vector<std::string> args = {"base.nsp"},
                       std::vector<std::pair<std::string, std::string>> env = {}) {
    process::SpawnSpec spawn_spec;
    spawn_spec.program = program;
    spawn_spec.cwd = program.parent_path();
    spawn_spec.args = std::move(args);
    spawn_spec.env = std::move(env);
    spawn_spec.stdin_mode = process::Stdin::Null;
    spawn_spec.stdout_mode = process::Output::Pipe;
    spawn_spec.stderr_mode = process::Output::Pipe;
    auto child = process::spawn(spawn_spec);
    EXPECT_TRUE(child) << child.error().text();
    return std::move(*child);
  }

  // The launcher log's lines without their time stamps.
  std::vector<std::string> launcher_lines() const {
    std::vector<std::string> lines;
    std::string text = testing_support::read_file(launcher_log());
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      std::size_t stamp = line.find("] ");
      lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  testing_support::TempDir tmp_;
  testing_support::RecordingApp app_;
};

}  // namespace engine_test
