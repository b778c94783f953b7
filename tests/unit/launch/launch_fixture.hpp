#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/launch.hpp"
#include "engine/pump.hpp"
#include "i18n/tr.hpp"
#include "json/value.hpp"
#include "logs/logs.hpp"
#include "paths/manifest.hpp"
#include "recording_app.hpp"
#include "standin.hpp"
#include "temp_dir.hpp"
#include "within.hpp"

namespace launch_test {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

// A prepared data folder (manifest, firmware and keys in the emulator user folder), the launcher
// log opened in it, and the Emulator engine stand-in in its own folder.
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::ITALIAN.store(false);
    fs::create_directories(layout_.logs_dir);
    logs::init_log(layout_.logs_dir / "launcher.log");
    manifest_.base = (layout_.base_dir / "base.nsp").string();
    manifest_.update = (layout_.updates_dir / "update.nsp").string();
    manifest_.update_version = 0x170000;
    fs::create_directories(layout_.content_dir);
    ASSERT_TRUE(paths::save_manifest(manifest_, layout_.content_dir));
    write_file(layout_.compat_dir / "keys/prod.keys", "prod");
    write_file(layout_.compat_dir / "nand/system/Contents/registered/a.nca", "nca");
    layout_.compat_engine_dir = tmp_ / "engine";
    compat_ = testing_support::place_standin(tmp_ / "engine/quorvan-engine");
    settings_.engine = settings::Engine::Compat;
  }

  void TearDown() override {
    // The pumps may outlive the run's exit event; they use app_, which goes with the test. A test
    // that failed while its engine still runs would wait here until the runner's timeout: past a
    // deadline its child processes are killed, which ends their output and so the pumps.
    if (!testing_support::finishes_within(kPumpDeadline, engine::wait_for_pumps)) {
      ADD_FAILURE() << "the engine's output still ran " << kPumpDeadline.count()
                    << " s after the test: its processes are killed";
      kill_descendants();
      if (!testing_support::finishes_within(kPumpDeadline, engine::wait_for_pumps)) {
        std::fprintf(stderr, "the engine's output still runs after its processes were killed\n");
        std::abort();  // the pumps would use app_ after the test
      }
    }
    i18n::ITALIAN.store(false);
  }

  // Longer than the watcher's grace period for an engine asked to stop (10 s).
  static constexpr std::chrono::seconds kPumpDeadline{30};

  // Kills every process started, directly or not, by this test program that is still its
  // descendant.
  static void kill_descendants() {
    std::set<pid_t> ours{::getpid()};
    for (bool grew = true; grew;) {
      grew = false;
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (ours.contains(pid)) continue;
        // "pid (comm) state ppid ...": the command name may hold spaces and parentheses.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        pid_t parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
        if (ours.contains(parent)) {
          ours.insert(pid);
          grew = true;
        }
      }
    }
    ours.erase(::getpid());
    for (const pid_t pid : ours)
      ::kill(pid, SIGKILL);
  }

  std::expected<engine::StopSender, std::string> launch(
      const std::optional<engine::RoomTarget>& room = std::nullopt) {
    engine::LaunchOptions options;
    options.monitor.poll = std::chrono::milliseconds(50);
    options.env = [this](std::string_view name) -> std::optional<std::string> {
      if (name == "QUORVAN_LOSSLESS_DLL" && lossless_) return lossless_->string();
      if (name == "HOME") return tmp_.path().string();
      return std::nullopt;
    };
    return engine::launch_engine(app_, layout_, settings_, room, options);
  }

  // Launches, expects success, and waits for the end of the run.
  void launch_to_end(const std::optional<engine::RoomTarget>& room = std::nullopt) {
    auto sender = launch(room);
    ASSERT_TRUE(sender) << sender.error();
    ASSERT_TRUE(app_.wait_for("engine://exit"));
    engine::wait_for_pumps();
  }

  // The launcher log's lines without their time stamps.
  std::vector<std::string> launcher_lines() const {
    std::vector<std::string> lines;
    const std::string text = read_file(layout_.logs_dir / "launcher.log");
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      const std::size_t stamp = line.find("] ");
      lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  std::vector<std::string> lines_starting(std::string_view prefix) const {
    std::vector<std::string> out;
    for (auto& line : launcher_lines())
      if (line.starts_with(prefix)) out.push_back(line);
    return out;
  }

  static std::string text_of(const json::Value& record, std::string_view key) {
    const json::Value* v = record.find(key);
    return v == nullptr ? "<missing>" : v->is_null() ? "<null>" : v->text;
  }

  testing_support::TempDir tmp_;
  paths::DataLayout layout_ = paths::layout_for_data_dir(tmp_ / "data");
  paths::Manifest manifest_;
  settings::Settings settings_ = settings::default_settings();
  fs::path compat_;
  std::optional<fs::path> lossless_;
  testing_support::RecordingApp app_;
};

}  // namespace launch_test
