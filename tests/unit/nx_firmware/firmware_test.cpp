#include "nx/firmware.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pkggen.hpp"

namespace {

namespace fs = std::filesystem;
using nx::firmware::inspect_dir;
using nx::firmware::inspect_zip;

// The generated firmware fixtures.
const fs::path& firmware_dir() {
  static const fs::path dir = testing_support::pkggen_fixtures() / "firmware";
  return dir;
}

struct Counts {
  std::optional<std::string> hint;
  std::size_t nca;
  std::size_t meta;
};

void expect_counts(const nx::NxResult<nx::firmware::FirmwareInfo>& info, const Counts& want) {
  ASSERT_TRUE(info.has_value()) << info.error().text();
  EXPECT_EQ(info->version_hint, want.hint);
  EXPECT_EQ(info->nca_count, want.nca);
  EXPECT_EQ(info->meta_count, want.meta);
  EXPECT_EQ(info->looks_valid, want.nca > 0 && want.meta > 0);
}

TEST(VersionHint, FindsTheLeftmostThreeWholeDigitRuns) {
  struct Case {
    const char* text;
    std::optional<std::string> hint;
  };
  const Case cases[] = {
      {"Firmware 17.0.1.zip", "17.0.1"},
      {"17.0.1.2", "17.0.1"},
      {"fw 16.1", std::nullopt},
      {"v1.2.3.4", "1.2.3"},
      {"1.2 3.4.5", "3.4.5"},
      {"1.2.x3.4.5", "3.4.5"},
      {"1..2.3.4", "2.3.4"},
      {"123.456.7890", "123.456.7890"},
      {"a1.2.3b", "1.2.3"},
      {"1.2.", std::nullopt},
      {"", std::nullopt},
      {"٣.٤.٥", std::nullopt},  // only ASCII digits count
      {"x.1.22.333.", "1.22.333"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nx::firmware::version_hint(c.text), c.hint) << c.text;
}

TEST(IsMetaNcaName, ComparesInAsciiLowerCase) {
  EXPECT_TRUE(nx::firmware::is_meta_nca_name("b.cnmt.nca"));
  EXPECT_TRUE(nx::firmware::is_meta_nca_name("B.CNMT.NCA"));
  EXPECT_TRUE(nx::firmware::is_meta_nca_name(".cnmt.nca"));
  EXPECT_FALSE(nx::firmware::is_meta_nca_name("b.nca"));
  EXPECT_FALSE(nx::firmware::is_meta_nca_name("b.cnmt.nca.part"));
  EXPECT_FALSE(nx::firmware::is_meta_nca_name("b.cnmt_nca"));
}

TEST(InspectDir, CountsOnlyRegularTopLevelFiles) {
  // A.NCA and b.cnmt.nca count; c.nca.part, the link x.nca, sub/d.nca, the folder dir.nca and a
  // name that is not UTF-8 do not.
  expect_counts(inspect_dir(firmware_dir() / "Firmware 17.0.1"), {"17.0.1", 2, 1});
  expect_counts(inspect_dir(firmware_dir() / "Firmware 17.0.1/"), {"17.0.1", 2, 1});
  expect_counts(inspect_dir(firmware_dir() / "Firmware 17.0.1/."), {"17.0.1", 2, 1});
  expect_counts(inspect_dir(firmware_dir() / "link 9.9.9"), {"9.9.9", 2, 1});
  expect_counts(inspect_dir(firmware_dir() / "fw 16.1"), {std::nullopt, 1, 1});
  expect_counts(inspect_dir(firmware_dir() / "v1.2.3.4"), {"1.2.3", 1, 1});
  expect_counts(inspect_dir(firmware_dir() / "Firmware 17.0.1/sub"), {std::nullopt, 1, 0});
  expect_counts(inspect_dir(firmware_dir() / "Firmware 17.0.1/sub/.."), {std::nullopt, 2, 1});
}

TEST(InspectDir, RefusesWhatIsNotAFolder) {
  const fs::path cases[] = {firmware_dir() / "missing", firmware_dir() / "cp437.zip",
                            firmware_dir() / "cp437.zip" / "inner"};
  for (const auto& path : cases) {
    auto info = inspect_dir(path);
    ASSERT_FALSE(info.has_value()) << path;
    EXPECT_TRUE(info.error().is<nx::NxError::Invalid>());
    EXPECT_EQ(info.error().text(), path.string() + " is not a directory");
  }
  auto bad = inspect_dir(fs::path(std::string("/tmp/\xff\0x", 8)));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(), std::string("/tmp/\xef\xbf\xbd\0x", 10) + " is not a directory");
}

TEST(InspectZip, CountsEntriesInSubFoldersAndTakesTheHintFromTheArchiveName) {
  const auto& dir = firmware_dir();
  expect_counts(inspect_zip(dir / "Firmware 17.0.1.zip"), {"17.0.1", 2, 1});
  expect_counts(inspect_zip(dir / "deflated 16.0.3.zip"), {"16.0.3", 2, 1});
  expect_counts(inspect_zip(dir / "cp437.zip"), {std::nullopt, 2, 1});
  expect_counts(inspect_zip(dir / "empty.zip"), {std::nullopt, 0, 0});
  expect_counts(inspect_zip(dir / "no-meta 1.2.3.zip"), {"1.2.3", 1, 0});
  // The archive's extension does not matter, only its content.
  fs::copy_file(dir / "Firmware 17.0.1.zip", dir / "renamed 1.0.0.bin",
                fs::copy_options::overwrite_existing);
  expect_counts(inspect_zip(dir / "renamed 1.0.0.bin"), {"1.0.0", 2, 1});
}

TEST(InspectZip, FailsWithTheReadersText) {
  struct Case {
    fs::path path;
    std::string text;
  };
  const auto& dir = firmware_dir();
  const Case cases[] = {
      {dir / "encrypted.zip", "zip error: No password provided"},
      {dir / "corrupt-local-header.zip", "zip error: Zip archive inconsistent"},
      {dir / "not-a-zip.zip", "zip error: Not a zip archive"},
      {dir / "missing.zip", "i/o error: No such file or directory (os error 2)"},
      {dir / "folder.zip", "i/o error: Is a directory (os error 21)"},
      {dir / "cp437.zip" / "x.zip", "i/o error: Not a directory (os error 20)"},
      {fs::path(std::string("a\0b.zip", 7)),
       "i/o error: file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    auto info = inspect_zip(c.path);
    ASSERT_FALSE(info.has_value()) << c.path;
    EXPECT_EQ(info.error().text(), c.text) << c.path;
  }
}

TEST(InspectZip, LeavesNoDescriptorOpen) {
  // A failing open must close the file that was handed to the zip reader, and a success must
  // not keep it either.
  auto open_fds = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
      ++n;
    return n;
  };
  std::size_t before = open_fds();
  for (int i = 0; i < 20; ++i) {
    (void)inspect_zip(firmware_dir() / "not-a-zip.zip");
    (void)inspect_zip(firmware_dir() / "encrypted.zip");
    (void)inspect_zip(firmware_dir() / "Firmware 17.0.1.zip");
  }
  EXPECT_EQ(open_fds(), before);
}

// The preparation inspects a firmware zip while the page may ask for another one: two archives
// opened at once must both be read whole, and under ThreadSanitizer without a report (libzip
// converts each entry's DOS time through glibc's mktime, whose time-zone lock the sanitizer does
// not see; tests/tsan.supp explains the suppression).
TEST(InspectZip, ReadsTwoArchivesAtOnce) {
  const fs::path archives[] = {firmware_dir() / "Firmware 17.0.1.zip",
                               firmware_dir() / "deflated 16.0.3.zip"};
  const Counts expected[] = {{"17.0.1", 2, 1}, {"16.0.3", 2, 1}};
  constexpr int kRounds = 20;
  std::vector<nx::NxResult<nx::firmware::FirmwareInfo>> results[2];
  std::latch start(2);
  auto reader = [&](int which) {
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round)
      results[which].push_back(inspect_zip(archives[which]));
  };
  std::thread first(reader, 0);
  std::thread second(reader, 1);
  first.join();
  second.join();
  for (int which = 0; which < 2; ++which) {
    ASSERT_EQ(results[which].size(), static_cast<std::size_t>(kRounds));
    for (const auto& info : results[which])
      expect_counts(info, expected[which]);
  }
}

}  // namespace
