#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "discovery/inspect.hpp"
#include "discovery/key_file.hpp"
#include "support.hpp"
#include "within.hpp"

namespace {

using discovery_test::TempDir;
using discovery_test::write_file;
using testing::ElementsAre;
namespace fs = std::filesystem;

const std::string kCompleteKeys = "header_key = " + std::string(64, 'a') +
                                  "\r\n"
                                  "aes_kek_generation_source = 00112233445566778899aabbccddeeff\n"
                                  "aes_key_generation_source = 00112233445566778899AABBCCDDEEFF\n"
                                  "key_area_key_application_00 = 01\n"
                                  "; a comment line\n"
                                  "\n"
                                  "master_key_00 = 02\n"
                                  "master_key_0a = 03\n"
                                  "master_key_00 = 04\n"
                                  "titlekek_00 = 05";  // no final line feed

TEST(ReadKeyFile, ReadsEveryLineAndKeepsTheLastValueOfARepeatedName) {
  TempDir dir;
  write_file(dir / "prod.keys", kCompleteKeys);
  const auto keys = discovery::read_key_file(dir / "prod.keys");
  ASSERT_TRUE(keys.has_value()) << keys.error();
  EXPECT_EQ(keys->size(), 7u);
  EXPECT_EQ(keys->at("master_key_00"), std::vector<std::uint8_t>{0x04});
  EXPECT_EQ(keys->at("titlekek_00"), std::vector<std::uint8_t>{0x05});
  EXPECT_EQ(keys->at("header_key").size(), 32u);
}

TEST(ReadKeyFile, ErrorsCarryTheirOwnPrefixes) {
  TempDir dir;
  write_file(dir / "bad-line", "header_key = 00\nno separator here\n");
  write_file(dir / "not-utf8", "header_key = 00\nmaster_key_\xff = 00\n");
  write_file(dir / "bad-then-not-utf8", "= 00\n\xff\n");
  write_file(dir / "file", "x");
  fs::create_directories(dir / "folder");
  struct Case {
    fs::path path;
    std::string error;
  };
  const Case cases[] = {
      {dir / "missing", "No such file or directory (os error 2)"},
      {dir / "file/prod.keys", "Not a directory (os error 20)"},
      {dir / "folder", "i/o error: Is a directory (os error 21)"},
      {dir / "not-utf8", "i/o error: stream did not contain valid UTF-8"},
      {dir / "bad-line", "key file parse error at line 2: missing '=' separator"},
      {dir / "bad-then-not-utf8", "key file parse error at line 1: empty key name"},
      {fs::path((dir / "bad-line").string() + std::string("\0", 1)),
       "file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    const auto keys = discovery::read_key_file(c.path);
    ASSERT_FALSE(keys.has_value()) << c.path;
    EXPECT_EQ(keys.error(), c.error) << c.path;
  }
}

// Only regular files are read: a pipe or a device answers at once instead of waiting for a
// writer or reading for ever, and a line far longer than any key line is a malformed file,
// found as soon as its first 64 KiB are read.
TEST(ReadKeyFile, RefusesPipesDevicesAndEndlessLines) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.keys").c_str(), 0600), 0);
  write_file(dir / "one-line.keys", std::string(32 * 1024 * 1024, 'a'));
  write_file(dir / "long-comment.keys",
             "header_key = 00\n; " + std::string(60 * 1024, 'c') + "\ntitlekek_00 = 05\n");
  struct Case {
    fs::path path;
    std::string error;  // empty: read successfully
  };
  const Case cases[] = {
      {dir / "fifo.keys", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir / "one-line.keys", "key file parse error at line 1: line too long"},
      {dir / "long-comment.keys", ""},
  };
  for (const auto& c : cases) {
    std::expected<nx::firmware::KeySet, std::string> keys;
    // A read that waited for a writer or read a device whole would never answer; the cap only
    // guards against that.
    ASSERT_TRUE(testing_support::finishes_within(std::chrono::seconds(60),
                                                 [&] { keys = discovery::read_key_file(c.path); }))
        << c.path << " did not answer";
    if (c.error.empty()) {
      ASSERT_TRUE(keys.has_value()) << c.path << ": " << keys.error();
      EXPECT_EQ(keys->size(), 2u);
    } else {
      ASSERT_FALSE(keys.has_value()) << c.path;
      EXPECT_EQ(keys.error(), c.error) << c.path;
    }
  }
}

TEST(InspectKeys, SummarisesTheFileAndTheTitleKeysBesideIt) {
  TempDir dir;
  write_file(dir / "prod.keys", kCompleteKeys);
  write_file(dir / "title.keys", "0100 = 00\n0100 = 01\n0200 = 02\n");
  const auto report = discovery::inspect_keys((dir / "prod.keys").string());
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->path, (dir / "prod.keys").string());
  EXPECT_TRUE(report->ok);
  EXPECT_EQ(report->count, 7u);
  EXPECT_TRUE(report->hasHeaderKey);
  EXPECT_EQ(report->maxMasterKeyRevision, 10u);
  EXPECT_TRUE(report->missingRequired.empty());
  EXPECT_EQ(report->titleKeysPath, (dir / "title.keys").string());
  EXPECT_EQ(report->titleKeysCount, 2u);
}

TEST(InspectKeys, MissingOrBadTitleKeysGiveNulls) {
  TempDir dir;
  write_file(dir / "a/keys.txt", "master_key_00 = 00\n");
  write_file(dir / "b/prod.keys", "header_key = 00\n");
  write_file(dir / "b/title.keys", "0100 = 00\nbroken\n");
  const auto a = discovery::inspect_keys((dir / "a/keys.txt").string());
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE(a->ok);
  EXPECT_FALSE(a->hasHeaderKey);
  EXPECT_EQ(a->maxMasterKeyRevision, 0u);
  EXPECT_THAT(a->missingRequired,
              ElementsAre("header_key", "aes_kek_generation_source", "aes_key_generation_source",
                          "key_area_key_application_00", "titlekek_00"));
  EXPECT_EQ(a->titleKeysPath, std::nullopt);
  EXPECT_EQ(a->titleKeysCount, std::nullopt);

  const auto b = discovery::inspect_keys((dir / "b/prod.keys").string());
  ASSERT_TRUE(b.has_value());
  EXPECT_FALSE(b->ok);  // the header key alone is not enough
  EXPECT_EQ(b->titleKeysPath, std::nullopt);
  EXPECT_EQ(b->titleKeysCount, std::nullopt);
}

TEST(InspectKeys, FailsWithTheKeyFilesError) {
  TempDir dir;
  write_file(dir / "prod.keys", "header_key = 0\n");
  EXPECT_EQ(discovery::inspect_keys((dir / "prod.keys").string()).error(),
            "key file parse error at line 1: key value must be non-empty hex with an even number "
            "of digits");
  EXPECT_EQ(discovery::inspect_keys((dir / "none").string()).error(),
            "No such file or directory (os error 2)");
}

}  // namespace
