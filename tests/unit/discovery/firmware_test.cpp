#include <gtest/gtest.h>

#include "discovery/inspect.hpp"
#include "support.hpp"

namespace {

using discovery_test::TempDir;
using discovery_test::write_file;
namespace fs = std::filesystem;

class InspectFirmware : public testing::Test {
 protected:
  void SetUp() override { discovery_test::generate_firmware(dir_.path()); }
  std::string at(const char* name) const { return (dir_ / name).string(); }
  TempDir dir_;
};

TEST_F(InspectFirmware, ReadsAFolder) {
  const auto report = discovery::inspect_firmware(at("Firmware 17.0.1"));
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->path, at("Firmware 17.0.1"));
  EXPECT_TRUE(report->ok);
  EXPECT_EQ(report->ncaCount, 2u);
  EXPECT_EQ(report->versionHint, "17.0.1");
  EXPECT_FALSE(report->isZip);
}

TEST_F(InspectFirmware, ReadsAZipArchive) {
  const auto report = discovery::inspect_firmware(at("Firmware 17.0.1.zip"));
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_TRUE(report->ok);
  EXPECT_EQ(report->ncaCount, 2u);
  EXPECT_EQ(report->versionHint, "17.0.1");
  EXPECT_TRUE(report->isZip);
}

TEST_F(InspectFirmware, JudgesIsZipByTheNameAlone) {
  // A folder named like an archive is read as a folder and still called a zip.
  const auto folder = discovery::inspect_firmware(at("folder.zip"));
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_TRUE(folder->isZip);
  EXPECT_FALSE(folder->ok);
  const auto trailing = discovery::inspect_firmware(at("folder.zip") + "/");
  ASSERT_TRUE(trailing.has_value()) << trailing.error();
  EXPECT_TRUE(trailing->isZip);
  // An archive named otherwise is read as an archive and is not called a zip.
  fs::copy_file(dir_ / "Firmware 17.0.1.zip", dir_ / "dump.BIN");
  const auto bin = discovery::inspect_firmware(at("dump.BIN"));
  ASSERT_TRUE(bin.has_value()) << bin.error();
  EXPECT_EQ(bin->ncaCount, 2u);
  EXPECT_FALSE(bin->isZip);
}

TEST_F(InspectFirmware, FailsWithTheLibrarysText) {
  EXPECT_EQ(discovery::inspect_firmware(at("missing")).error(),
            "i/o error: No such file or directory (os error 2)");
  EXPECT_TRUE(discovery::inspect_firmware(at("not-a-zip.zip")).error().starts_with("zip error: "));
  EXPECT_EQ(discovery::inspect_firmware(at("Firmware 17.0.1") + std::string("\0", 1)).error(),
            "i/o error: file name contained an unexpected NUL byte");
}

}  // namespace
