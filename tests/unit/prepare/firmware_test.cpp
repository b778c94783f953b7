#include "prepare/detail/firmware.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "i18n/tr.hpp"
#include "support.hpp"

namespace {

using namespace prepare_test;
using testing_support::read_file;
using testing_support::write_file;

constexpr std::string_view kLabel = "Installing the firmware";

class Firmware : public WithLog {
 protected:
  void SetUp() override {
    WithLog::SetUp();
    i18n::ITALIAN.store(false);
  }
  fs::path target() const { return compat / "nand/system/Contents/registered"; }
  std::expected<std::string, std::string> install(const fs::path& source) {
    return prepare::install_firmware(app, kLabel, compat, source.string(), cancel);
  }
  std::vector<double> progress() {
    std::vector<double> out;
    for (const auto& s : steps(app, "firmware"))
      out.push_back(s["progress"].is_null() ? -1.0 : s["progress"].get<double>());
    return out;
  }

  fs::path compat = tmp / "compat";
  std::atomic<bool> cancel{false};
};

TEST_F(Firmware, ZipEntriesInFoldersAreInstalledFlatWithTheMarker) {
  const fs::path zip = tmp / "Firmware 17.0.1.ZIP";
  make_zip(zip, {"Firmware/sub/A.NCA=alpha", "Firmware/b.cnmt.nca=beta", "Firmware/readme.txt=hi",
                 "Firmware/c.nca.part=no"});
  write_file(target() / "foreign.nca", "left from another firmware");

  auto detail = install(zip);
  ASSERT_TRUE(detail) << detail.error();
  EXPECT_EQ(*detail, "2 NCA files installed");
  EXPECT_EQ(read_file(target() / "A.NCA"), "alpha");
  EXPECT_EQ(read_file(target() / "b.cnmt.nca"), "beta");
  EXPECT_FALSE(fs::exists(target() / "readme.txt"));
  EXPECT_FALSE(fs::exists(target() / "foreign.nca"));
  EXPECT_EQ(read_file(target() / ".quorvan-firmware"), zip.string() + "\n2\n");
  // One event after every file of a zip.
  EXPECT_EQ(progress(), (std::vector<double>{0.0, 0.5, 1.0}));
  EXPECT_EQ(app.events()[0].payload,
            R"({"id":"firmware","label":"Installing the firmware","state":"running",)"
            R"("detail":null,"progress":0})");
}

TEST_F(Firmware, AFolderReportsEveryEighthFileAndTheLast) {
  const fs::path dir = tmp / "fw";
  for (int i = 0; i < 17; ++i)
    write_file(dir / ("n" + std::to_string(i) + ".nca"), "nca " + std::to_string(i));
  write_file(dir / "notes.txt", "not an nca");
  fs::create_directories(dir / "dir.nca");
  fs::permissions(dir / "n3.nca", fs::perms(0640));

  auto detail = install(dir);
  ASSERT_TRUE(detail) << detail.error();
  EXPECT_EQ(*detail, "17 NCA files installed");
  EXPECT_EQ(progress(), (std::vector<double>{0.0, 1.0 / 17, 9.0 / 17, 1.0}));
  EXPECT_EQ(read_file(target() / "n16.nca"), "nca 16");
  EXPECT_EQ(fs::status(target() / "n3.nca").permissions(), fs::perms(0640));
  EXPECT_FALSE(fs::exists(target() / "notes.txt"));
  EXPECT_EQ(read_file(target() / ".quorvan-firmware"), dir.string() + "\n17\n");
}

TEST_F(Firmware, TheSourceKindComesFromTheNamesExtension) {
  // A folder whose name merely contains .zip is listed as a folder.
  write_file(tmp / "x.zip.d" / "a.nca", "a");
  EXPECT_EQ(install(tmp / "x.zip.d").value_or("failed"), "1 NCA files installed");

  struct Case {
    fs::path source;
    std::string error;
  } cases[] = {
      // A name that only begins with a dot has no extension: listed as a folder, which it is not.
      {tmp / ".zip", "Not a directory (os error 20)"},
      {tmp / "folder.zip", "Is a directory (os error 21)"},
      {tmp / "missing", "No such file or directory (os error 2)"},
      {tmp / "plain.zip", "Not a zip archive"},
      {tmp / "empty", "No .nca files found in the firmware"},
  };
  write_file(tmp / ".zip", "a file");
  fs::create_directories(tmp / "folder.zip");
  write_file(tmp / "plain.zip", "this is not an archive at all, only text");
  fs::create_directories(tmp / "empty");
  write_file(tmp / "empty" / "a.nca.txt", "x");
  for (const auto& c : cases) {
    auto r = install(c.source);
    ASSERT_FALSE(r) << c.source;
    EXPECT_EQ(r.error(), c.error) << c.source;
  }
  // None of the failures touched the earlier installation.
  EXPECT_EQ(read_file(target() / "a.nca"), "a");
}

TEST_F(Firmware, TheSameSourceIsNotInstalledTwice) {
  const fs::path dir = tmp / "fw";
  write_file(dir / "a.nca", "a");
  write_file(dir / "b.nca", "b");
  ASSERT_TRUE(install(dir));
  fs::remove(target() / "b.nca");

  auto again = install(dir);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, "Already installed");
  EXPECT_FALSE(fs::exists(target() / "b.nca"));
  EXPECT_EQ(progress().back(), 0.0);  // the run still reported "running" with progress 0

  // The same folder written another way is another source: installed again in full.
  auto other = install(tmp / "." / "fw");
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(*other, "2 NCA files installed");
  EXPECT_TRUE(fs::exists(target() / "b.nca"));
}

TEST_F(Firmware, ACancelStopsBeforeTheNextFileInEitherLanguage) {
  const fs::path dir = tmp / "fw";
  write_file(dir / "a.nca", "a");
  cancel.store(true);
  auto r = install(dir);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Annullato");
  EXPECT_TRUE(fs::is_directory(target()));
  EXPECT_FALSE(fs::exists(target() / ".quorvan-firmware"));

  const fs::path zip = tmp / "fw.zip";
  make_zip(zip, {"a.nca=a"});
  auto z = install(zip);
  ASSERT_FALSE(z);
  EXPECT_EQ(z.error(), "Annullato");
}

TEST_F(Firmware, DamagedZipEntriesFailTheStepWithoutAMarker) {
  const fs::path crc = tmp / "crc.zip";
  make_zip(crc, {"a.nca=first entry", "b.nca=second entry, damaged", "--corrupt", "b.nca"});
  auto r = install(crc);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "CRC error");
  EXPECT_EQ(read_file(target() / "a.nca"), "first entry");
  EXPECT_FALSE(fs::exists(target() / ".quorvan-firmware"));

  const fs::path locked = tmp / "locked.zip";
  make_zip(locked, {"a.nca=open", "b.nca=secret", "--encrypt", "b.nca"});
  auto e = install(locked);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "No password provided");
  EXPECT_FALSE(fs::exists(target() / ".quorvan-firmware"));
}

TEST(FirmwareNames, ExtensionsMarkersAndListings) {
  EXPECT_TRUE(prepare::is_zip_source("/a/Firmware.ZiP"));
  EXPECT_FALSE(prepare::is_zip_source("/a/.zip"));
  EXPECT_FALSE(prepare::is_zip_source("/a/fw.zip.d"));
  EXPECT_FALSE(prepare::is_zip_source("/a/fw.zip/"));
  EXPECT_EQ(prepare::firmware_marker_text("/fw/Firmware 17.zip", 17), "/fw/Firmware 17.zip\n17\n");
}

}  // namespace
