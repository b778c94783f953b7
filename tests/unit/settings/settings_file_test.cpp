#include "settings/settings_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "logs/logs.hpp"
#include "settings/settings_json.hpp"
#include "temp_dir.hpp"
#include "within.hpp"

namespace fs = std::filesystem;

namespace {

using testing_support::read_file;
using testing_support::write_file;

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// A fresh folder per test whose name holds a quotation mark and a backslash, and a launcher log
// inside it with a fixed clock.
class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
    dir_ = root_ / "data \"q\" \\b";
    fs::create_directories(dir_);
    file_ = dir_ / "settings.json";
    bad_ = dir_ / "settings.json.bad";
    tmp_ = dir_ / "settings.json.tmp";
    log_ = root_ / "launcher.log";
    logs::set_clock(
        [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); });
    logs::init_log(log_);
  }
  // The log as written after its first line.
  std::string logged() const {
    const std::string all = read_file(log_);
    const std::string first = "[1700000000] Quorvan launcher avviato\n";
    EXPECT_EQ(all.substr(0, first.size()), first);
    return all.substr(std::min(first.size(), all.size()));
  }

  std::string set_aside_line(const std::string& reason) const {
    // The folder's quotation marks and backslash stand escaped in the log.
    return "[1700000000] settings unreadable (" + reason + "): moved to \"" + root_.string() +
           "/data \\\"q\\\" \\\\b/settings.json.bad\", defaults used\n";
  }

  static settings::Settings fixed_defaults() {
    settings::Settings s = settings::default_settings();
    s.version = 1;
    s.preset = "bilanciato";
    return s;
  }

  testing_support::TempDir scratch_;
  fs::path root_, dir_, file_, bad_, tmp_, log_;
};

TEST_F(SettingsFile, MissingOrUnreadableFileGivesFixedDefaultsSilently) {
  EXPECT_EQ(settings::load_settings(file_), fixed_defaults());
  EXPECT_FALSE(fs::exists(file_));

  write_file(file_, "{\"preset\": \"x\xFF\"}");  // not UTF-8
  EXPECT_EQ(settings::load_settings(file_), fixed_defaults());
  EXPECT_TRUE(fs::exists(file_));

  fs::remove(file_);
  fs::create_directory(file_);
  EXPECT_EQ(settings::load_settings(file_), fixed_defaults());
  EXPECT_TRUE(fs::is_directory(file_));

  EXPECT_FALSE(fs::exists(bad_));
  EXPECT_EQ(logged(), "");
}

// What is not a regular file of a sensible size is unreadable: the defaults at once, nothing
// logged, nothing moved. A FIFO must not block the start-up, a device must not fill the memory.
TEST_F(SettingsFile, AFifoDeviceOrHugeFileGivesTheDefaultsAtOnce) {
  const std::string huge(5 * 1024 * 1024, ' ');
  const std::function<void()> make[] = {
      [&] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); },
      [&] { fs::create_symlink("/dev/zero", file_); },
      [&] { write_file(file_, "{" + huge + "}"); },
  };
  for (const auto& put_in_place : make) {
    fs::remove(file_);
    put_in_place();
    settings::Settings loaded;
    ASSERT_TRUE(testing_support::finishes_within(std::chrono::seconds(60), [&] {
      loaded = settings::load_settings(file_);
    })) << "load_settings did not return";
    EXPECT_EQ(loaded, fixed_defaults());
    EXPECT_TRUE(fs::exists(fs::symlink_status(file_)));
  }
  EXPECT_FALSE(fs::exists(bad_));
  EXPECT_EQ(logged(), "");
}

// Whatever sits at the old temporary name "settings.json.tmp" is left as it is, never written
// through: a FIFO does not block the save, and a link neither receives the settings (they hold the
// room password) nor becomes settings.json.
TEST_F(SettingsFile, WhateverSitsAtTheOldTemporaryNameIsLeftAlone) {
  const fs::path victim = root_ / "victim";
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(tmp_.c_str(), 0600), 0); }},
      {"link to a file",
       [&] {
         write_file(victim, "outside");
         fs::create_symlink(victim, tmp_);
       }},
      {"dangling link", [&] { fs::create_symlink(victim, tmp_); }},
  };
  settings::Settings s = settings::default_settings();
  s.online.password = "segreto";
  for (const auto& [name, put] : cases) {
    SCOPED_TRACE(name);
    fs::remove(file_);
    fs::remove(victim);
    fs::remove(tmp_);
    put();
    const auto kind = fs::symlink_status(tmp_).type();
    const bool victim_existed = fs::exists(victim);
    std::expected<void, base::IoError> saved;
    ASSERT_TRUE(testing_support::finishes_within(std::chrono::seconds(60), [&] {
      saved = settings::write_settings(file_, s);
    })) << "write_settings did not return";
    ASSERT_TRUE(saved.has_value()) << saved.error().text();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_)));
    EXPECT_EQ(read_file(file_), settings::to_pretty_json(s));
    EXPECT_EQ(fs::symlink_status(tmp_).type(), kind);
    EXPECT_EQ(fs::exists(victim), victim_existed);
    if (victim_existed) {
      EXPECT_EQ(read_file(victim), "outside");
    }
  }
}

TEST_F(SettingsFile, InvalidFilesAreSetAsideWithOneLogLine) {
  struct Case {
    std::string content;
    std::string reason;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {" \n\t\r\n ", "EOF while parsing a value at line 3 column 2"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{}\n\n{}", "trailing characters at line 3 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{\"audio\": {\"volume\": -1}, \"preset\": \"mine\"}",
       "invalid value: integer `-1`, expected u32 at line 1 column 22"},
      {"{\"version\": 3,\n \"version\": 3}", "duplicate field `version` at line 2 column 2"},
  };
  for (const auto& c : cases) {
    write_file(file_, c.content);
    const std::string before = logged();
    EXPECT_EQ(settings::load_settings(file_), fixed_defaults()) << c.content;
    EXPECT_FALSE(fs::exists(file_)) << c.content;
    // Each newer unreadable file replaces the set-aside one.
    EXPECT_EQ(read_file(bad_), c.content);
    EXPECT_EQ(logged(), before + set_aside_line(c.reason));
  }
}

TEST_F(SettingsFile, LogsEvenWhenTheFileCannotBeSetAside) {
  fs::create_directories(bad_ / "occupied");
  write_file(file_, "[");
  EXPECT_EQ(settings::load_settings(file_), fixed_defaults());
  EXPECT_EQ(read_file(file_), "[");
  EXPECT_EQ(logged(), set_aside_line("EOF while parsing a value at line 1 column 2"));
}

TEST_F(SettingsFile, FixUpsApplyOnReadButAreNotWrittenBack) {
  const std::pair<std::string, std::pair<unsigned, std::string>> cases[] = {
      {"{}\n\n  \r\n", {1, "bilanciato"}},
      {R"({"version": 7, "preset": " "})", {7, " "}},
      {R"({"version": 0, "preset": ""})", {1, "bilanciato"}},
      {R"({"version": 2, "preset": "prestazioni"})", {2, "prestazioni"}},
  };
  for (const auto& [content, expected] : cases) {
    write_file(file_, content);
    const settings::Settings s = settings::load_settings(file_);
    EXPECT_EQ(s.version, expected.first) << content;
    EXPECT_EQ(s.preset, expected.second) << content;
    EXPECT_EQ(read_file(file_), content);
  }
  EXPECT_FALSE(fs::exists(bad_));
  EXPECT_EQ(logged(), "");
}

TEST_F(SettingsFile, SaveWritesThePrettyFormPrivatelyAndReadsBack) {
  ::umask(0);
  write_file(file_, "old");
  fs::permissions(file_, fs::perms(0644));
  // A file at the old temporary name is no concern of the save's.
  write_file(tmp_, "leftover from a failed save, much longer than nothing at all");
  fs::permissions(tmp_, fs::perms(0666));

  settings::Settings s = settings::default_settings();
  s.online.password = "segreto";
  s.preset = "";
  ASSERT_TRUE(settings::write_settings(file_, s).has_value());
  ::umask(022);

  const std::string text = read_file(file_);
  EXPECT_EQ(text, settings::to_pretty_json(s));
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(read_file(tmp_), "leftover from a failed save, much longer than nothing at all");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
  EXPECT_EQ(mode_of(file_), 0600u);
  EXPECT_EQ(settings::parse_settings_document(text), s);
  // What was saved is read back with only the load fix-ups applied.
  settings::Settings loaded = s;
  loaded.version = 1;
  loaded.preset = "bilanciato";
  EXPECT_EQ(settings::load_settings(file_), loaded);
}

// A failure names the file and leaves no temporary; the old temporary name, where a folder may
// sit, is no longer the writer's.
TEST_F(SettingsFile, AFailureNamesTheFileAndLeavesNoTemporary) {
  fs::create_directories(file_ / "in-the-way");
  settings::Settings s = settings::default_settings();
  s.audio.volume = 12;
  auto r = settings::write_settings(file_, s);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "settings.json: Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(file_));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  EXPECT_EQ(logged(), "");

  write_file(root_ / "plain", "");
  auto under_file =
      settings::write_settings(root_ / "plain" / "settings.json", settings::default_settings());
  ASSERT_FALSE(under_file.has_value());
  EXPECT_EQ(under_file.error().text(), "settings.json: Not a directory (os error 20)");
}

TEST_F(SettingsFile, AFolderAtTheOldTemporaryNameIsLeftAlone) {
  write_file(file_, "previous");
  fs::create_directory(tmp_);
  ASSERT_TRUE(settings::write_settings(file_, settings::default_settings()));
  EXPECT_EQ(read_file(file_), settings::to_pretty_json(settings::default_settings()));
  EXPECT_TRUE(fs::is_directory(tmp_));
}

}  // namespace
