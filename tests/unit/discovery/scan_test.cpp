#include "discovery/scan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "i18n/tr.hpp"
#include "support.hpp"

namespace {

using discovery_test::TempDir;
using discovery_test::write_file;
using testing::ElementsAre;
using testing::Field;
using testing::StartsWith;
namespace fs = std::filesystem;

const std::string kMissingBase = "The base game (0100152000022000) is missing.";
const std::string kMissingUpdate = "The update (0100152000022800) is missing: 4.0.1 is needed.";

// Package fixtures, generated once for the whole program.
class ScanGameFolder : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    packages_ = new TempDir();
    discovery_test::generate_packages(packages_->path());
  }
  static void TearDownTestSuite() { delete packages_; }

  static void put(const fs::path& dest, const char* fixture) {
    fs::create_directories(dest.parent_path());
    fs::copy_file(packages_->path() / fixture, dest);
  }

  static TempDir* packages_;
  TempDir dir_;
};
TempDir* ScanGameFolder::packages_ = nullptr;

TEST_F(ScanGameFolder, PlacesPackagesAndReportsProblemsInWalkOrder) {
  const fs::path g = dir_.path();
  put(g / "A/upd-304.nsp", "cnmt-update-304.nsp");  // first update held
  put(g / "A b.nsp", "cnmt-update-304.nsp");        // same version: discarded
  put(g / "B.nsp", "cnmt-update-401.nsp");          // higher: replaces
  put(g / "C.nsp", "cnmt-update-304.nsp");          // lower, later: discarded
  put(g / "base 1.NSZ", "damaged-ncz.NSZ");         // earlier base: discarded
  put(g / "base 2.nsp", "cnmt-version-0.nsp");      // last base wins
  put(g / "broken.nsp", "not-a-package.nsp");
  fs::create_symlink(g / "gone", g / "dangling.nsp");
  put(g / "dlc.nsp", "dlc.nsp");
  put(g / "notitle.nsp", "ticket-10004-rights-0200.nsp");
  put(g / "other.nsp", "other-game.nsp");
  ASSERT_EQ(::mkfifo((g / "x.nsp").c_str(), 0600), 0);
  put(g / "sub/deeper/nested.nsp", "cnmt-version-0.nsp");

  const auto started = std::chrono::steady_clock::now();
  const auto scan = discovery::scan_game_folder(g.string());
  // A FIFO opened blocking would wait for ever; the bound only guards against that.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  ASSERT_TRUE(scan.has_value()) << scan.error();

  EXPECT_EQ(scan->folder, g.string());
  ASSERT_TRUE(scan->base.has_value());
  EXPECT_EQ(scan->base->path, (g / "base 2.nsp").string());
  EXPECT_EQ(scan->base->fileName, "base 2.nsp");
  EXPECT_EQ(scan->base->container, "nsp");
  EXPECT_EQ(scan->base->titleId, "0100152000022000");
  EXPECT_EQ(scan->base->kind, "base");
  EXPECT_EQ(scan->base->displayVersion, "1.0.0");
  EXPECT_EQ(scan->base->size, fs::file_size(g / "base 2.nsp"));
  EXPECT_EQ(scan->base->note, std::nullopt);

  ASSERT_TRUE(scan->update.has_value());
  EXPECT_EQ(scan->update->path, (g / "B.nsp").string());
  EXPECT_EQ(scan->update->version, 0x170000u);
  EXPECT_EQ(scan->update->displayVersion, "4.0.1");
  EXPECT_EQ(scan->update->note, std::nullopt);

  ASSERT_EQ(scan->dlc.size(), 1u);
  EXPECT_EQ(scan->dlc[0].titleId, "0100152000023001");
  EXPECT_EQ(scan->dlc[0].kind, "dlc");
  EXPECT_EQ(scan->dlc[0].displayVersion, std::nullopt);

  ASSERT_EQ(scan->others.size(), 2u);
  EXPECT_EQ(scan->others[0].fileName, "notitle.nsp");
  EXPECT_EQ(scan->others[0].titleId, "");
  EXPECT_EQ(scan->others[0].kind, "unknown");
  EXPECT_EQ(scan->others[1].titleId, "01006F8002326000");
  EXPECT_EQ(scan->others[1].kind, "base");

  EXPECT_THAT(scan->problems,
              ElementsAre((g / "broken.nsp").string() + ": not a PFS0 container (bad magic)",
                          (g / "dangling.nsp").string() +
                              ": i/o error: No such file or directory (os error 2)",
                          StartsWith((g / "x.nsp").string() + ": i/o error: ")));
}

TEST_F(ScanGameFolder, NotesTheOlderUpdateAndTheSolidBase) {
  const fs::path g = dir_.path();
  put(g / "u.nsp", "cnmt-update-304.nsp");
  put(g / "b.nsz", "damaged-ncz.NSZ");
  const auto scan = discovery::scan_game_folder(g.string());
  ASSERT_TRUE(scan.has_value()) << scan.error();
  ASSERT_TRUE(scan->update && scan->base);
  EXPECT_EQ(scan->update->note,
            "Version 3.0.4: Quorvan is tuned for 4.0.1 (the Native engine accepts only 3.0.4 and "
            "4.0.1)");
  EXPECT_EQ(scan->base->container, "nsz");
  EXPECT_TRUE(scan->base->solid);
  EXPECT_EQ(scan->base->note, "Solid compression: converted to NSP once");
  EXPECT_TRUE(scan->problems.empty());
}

TEST_F(ScanGameFolder, EmptyFolderGivesTheTwoMissingPackagesBaseFirst) {
  const auto scan = discovery::scan_game_folder(dir_.path().string());
  ASSERT_TRUE(scan.has_value());
  EXPECT_FALSE(scan->base || scan->update);
  EXPECT_TRUE(scan->dlc.empty() && scan->others.empty());
  EXPECT_THAT(scan->problems, ElementsAre(kMissingBase, kMissingUpdate));
}

TEST_F(ScanGameFolder, MissingPackagesComeAfterThePerFileProblems) {
  write_file(dir_ / "bad.nsz", "tiny");
  const auto scan = discovery::scan_game_folder(dir_.path().string());
  ASSERT_TRUE(scan.has_value());
  EXPECT_THAT(scan->problems,
              ElementsAre((dir_ / "bad.nsz").string() + ": file too small to contain a PFS0 header",
                          kMissingBase, kMissingUpdate));
}

TEST_F(ScanGameFolder, RefusesWhatIsNotAFolderInTheActiveLanguage) {
  write_file(dir_ / "file", "x");
  const std::string paths[] = {(dir_ / "file").string(), (dir_ / "missing").string(), "",
                               dir_.path().string() + std::string("\0", 1)};
  for (const auto& path : paths) {
    EXPECT_EQ(discovery::scan_game_folder(path).error(), "The folder does not exist");
  }
  i18n::ITALIAN = true;
  const auto italian = discovery::scan_game_folder((dir_ / "file").string());
  const std::string expected(i18n::tr("The folder does not exist"));
  i18n::ITALIAN = false;
  EXPECT_NE(expected, "The folder does not exist");
  EXPECT_EQ(italian.error(), expected);
}

}  // namespace
