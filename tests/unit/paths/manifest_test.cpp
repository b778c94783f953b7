#include "paths/manifest.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "temp_dir_fixture.hpp"
#include "within.hpp"

namespace fs = std::filesystem;

namespace {

class ManifestTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    layout_ = paths::layout_for_data_dir(root_ / "data");
    fs::create_directories(layout_.content_dir);
  }

  std::optional<paths::Manifest> load_text(const std::string& text) {
    std::ofstream(layout_.content_dir / "manifest.json", std::ios::binary) << text;
    return paths::load_manifest(layout_);
  }

  std::string read_back() {
    std::ifstream in(layout_.content_dir / "manifest.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  paths::DataLayout layout_;
};

const paths::Manifest kFull{
    "/c/base.nsp", "/c/update.nsp", {"/c/dlc1.nsp", "/c/dlc2.nsp"}, 1507328};

TEST_F(ManifestTest, WritesPrettyTextAndReadsItBack) {
  ASSERT_TRUE(paths::save_manifest(kFull, layout_.content_dir));
  EXPECT_EQ(read_back(),
            "{\n"
            "  \"base\": \"/c/base.nsp\",\n"
            "  \"update\": \"/c/update.nsp\",\n"
            "  \"dlc\": [\n"
            "    \"/c/dlc1.nsp\",\n"
            "    \"/c/dlc2.nsp\"\n"
            "  ],\n"
            "  \"updateVersion\": 1507328\n"
            "}");
  EXPECT_EQ(paths::load_manifest(layout_), kFull);
}

TEST_F(ManifestTest, EmptyDlcAndEscapesRoundTrip) {
  const paths::Manifest manifest{"/c/\"quoted\"\\base\tè.nsp", "", {}, 4294967295u};
  ASSERT_TRUE(paths::save_manifest(manifest, layout_.content_dir));
  EXPECT_EQ(read_back(),
            "{\n"
            "  \"base\": \"/c/\\\"quoted\\\"\\\\base\\tè.nsp\",\n"
            "  \"update\": \"\",\n"
            "  \"dlc\": [],\n"
            "  \"updateVersion\": 4294967295\n"
            "}");
  EXPECT_EQ(paths::load_manifest(layout_), manifest);
}

TEST_F(ManifestTest, SaveReplacesAnOlderLongerFile) {
  ASSERT_TRUE(paths::save_manifest(kFull, layout_.content_dir));
  const paths::Manifest shorter{"b", "u", {}, 1};
  ASSERT_TRUE(paths::save_manifest(shorter, layout_.content_dir));
  EXPECT_EQ(paths::load_manifest(layout_), shorter);
}

TEST_F(ManifestTest, SaveReportsTheWriteError) {
  touch("file");
  auto result = paths::save_manifest(kFull, root_ / "file");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, ENOTDIR);
  fs::create_directory(layout_.content_dir / "manifest.json");
  result = paths::save_manifest(kFull, layout_.content_dir);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, EISDIR);
}

TEST_F(ManifestTest, AcceptedForms) {
  // Extra keys are skipped, white space may surround the value, and the array form of exactly
  // four values is read in field order.
  EXPECT_EQ(load_text(R"( {"extra": {"x": [1, null]}, "base": "/c/base.nsp",
      "update": "/c/update.nsp", "dlc": ["/c/dlc1.nsp", "/c/dlc2.nsp"],
      "updateVersion": 1507328, "Base": 5} )"
                      "\r\n\t"),
            kFull);
  EXPECT_EQ(load_text(R"(["/c/base.nsp", "/c/update.nsp", [], 1507328])"),
            (paths::Manifest{"/c/base.nsp", "/c/update.nsp", {}, 1507328}));
  EXPECT_EQ(load_text(R"({"updateVersion": 0, "dlc": [], "update": "u", "base": "b"})"),
            (paths::Manifest{"b", "u", {}, 0}));
}

TEST_F(ManifestTest, EveryProblemReadsAsAbsent) {
  const char* const cases[] = {
      "",
      "   ",
      "\xEF\xBB\xBF{\"base\": \"b\", \"update\": \"u\", \"dlc\": [], \"updateVersion\": 1}",
      "{\"base\": \"b\xff\", \"update\": \"u\", \"dlc\": [], \"updateVersion\": 1}",
      "{\"base\": \"b\", \"update\": \"u\", \"dlc\": []",
      "{\"base\": \"b\", \"update\": \"u\", \"dlc\": []}",
      "{\"base\": \"b\", \"update\": \"u\", \"updateVersion\": 1}",
      "{\"update\": \"u\", \"dlc\": [], \"updateVersion\": 1}",
      "{\"base\": \"b\", \"update\": \"u\", \"dlc\": [], \"updateVersion\": -1}",
      "{\"base\": \"b\", \"update\": \"u\", \"dlc\": [], \"updateVersion\": 1.5}",
      "{\"base\": \"b\", \"update\": \"u\", \"dlc\": [], \"updateVersion\": 1.0}",
      "{\"base\": \"b\", \"update\": \"u\", \"dlc\": [], \"updateVersion\": 1e3}",
      "{\"base\": \"b\", \"update\": \"u\", \"dlc\": [], \"updateVersion\": 4294967296}",
      "{\"base\": \"b\", \"update\": \"u\", \"dlc\": [], \"updateVersion\": \"1\"}",
      "{\"base\": null, \"update\": \"u\", \"dlc\": [], \"updateVersion\": 1}",
      "{\"base\": \"b\", \"update\": \"u\", \"dlc\": [1], \"updateVersion\": 1}",
      "{\"base\": \"b\", \"update\": \"u\", \"dlc\": \"d\", \"updateVersion\": 1}",
      "{\"base\": \"b\", \"base\": \"b\", \"update\": \"u\", \"dlc\": [], \"updateVersion\": 1}",
      "{\"Base\": \"b\", \"update\": \"u\", \"dlc\": [], \"updateVersion\": 1}",
      "{\"base\": \"b\", \"update\": \"u\", \"dlc\": [], \"updateVersion\": 1} {}",
      "{\"base\": \"b\", \"update\": \"u\", \"dlc\": [], \"updateVersion\": 1},",
      "[\"b\", \"u\", []]",
      "[\"b\", \"u\", [], 1, 2]",
      "[]",
      "null",
      "1507328",
      "\"b\"",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(load_text(text), std::nullopt);
  }
}

TEST_F(ManifestTest, MissingOrUnreadableFileIsAbsent) {
  EXPECT_EQ(paths::load_manifest(layout_), std::nullopt);
  fs::create_directory(layout_.content_dir / "manifest.json");
  EXPECT_EQ(paths::load_manifest(layout_), std::nullopt);
  fs::remove(layout_.content_dir / "manifest.json");
  fs::create_symlink(root_ / "nowhere", layout_.content_dir / "manifest.json");
  EXPECT_EQ(paths::load_manifest(layout_), std::nullopt);
  // Nothing is cached: a manifest written now is read at once.
  fs::remove(layout_.content_dir / "manifest.json");
  ASSERT_TRUE(paths::save_manifest(kFull, layout_.content_dir));
  EXPECT_EQ(paths::load_manifest(layout_), kFull);
}

// Only a regular file of a sensible size is read: a FIFO reads as absent at once instead of
// waiting for a writer, a device or a huge file as absent instead of filling the memory. A FIFO
// in the way of the write is replaced at once.
TEST_F(ManifestTest, AFifoDeviceOrHugeFileIsAbsentAtOnce) {
  const fs::path file = layout_.content_dir / "manifest.json";
  const std::function<void()> make[] = {
      [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
      [&] { fs::create_symlink("/dev/zero", file); },
      [&] { std::ofstream(file) << "[" << std::string(5 * 1024 * 1024, ' ') << "]"; },
  };
  for (const auto& put_in_place : make) {
    fs::remove(file);
    put_in_place();
    std::optional<paths::Manifest> loaded = kFull;
    ASSERT_TRUE(testing_support::finishes_within(std::chrono::seconds(60), [&] {
      loaded = paths::load_manifest(layout_);
    })) << "load_manifest did not return";
    EXPECT_EQ(loaded, std::nullopt);
  }
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  std::expected<void, base::IoError> saved;
  ASSERT_TRUE(testing_support::finishes_within(std::chrono::seconds(60), [&] {
    saved = paths::save_manifest(kFull, layout_.content_dir);
  })) << "save_manifest did not return";
  ASSERT_TRUE(saved.has_value()) << saved.error().text();
  EXPECT_EQ(paths::load_manifest(layout_), kFull);
}

}  // namespace
