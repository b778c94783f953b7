#include "native/detail/content_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

struct stat stat_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

void set_mtime(const fs::path& path, time_t sec, long nsec) {
  const timespec times[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(PlaceContentFile, LinksIntoNewFoldersAndKeepsAMatchingTarget) {
  TempDir dir;
  const fs::path src = dir / "converted/base.nsp";
  const fs::path dst = dir / "sandbox/content/base.nsp";
  write_file(src, "base game");

  ASSERT_TRUE(native::place_content_file(src, dst));
  EXPECT_EQ(stat_of(dst).st_ino, stat_of(src).st_ino);

  // A separate file of the same length and modification time counts as already placed.
  ASSERT_EQ(::unlink(dst.c_str()), 0);
  write_file(dst, "BASE GAME");
  set_mtime(src, 1'700'000'000, 123'456'789);
  set_mtime(dst, 1'700'000'000, 123'456'789);
  ASSERT_TRUE(native::place_content_file(src, dst));
  EXPECT_EQ(read_file(dst), "BASE GAME");

  // One nanosecond apart is a different file: replaced by a link.
  set_mtime(dst, 1'700'000'000, 123'456'788);
  ASSERT_TRUE(native::place_content_file(src, dst));
  EXPECT_EQ(stat_of(dst).st_ino, stat_of(src).st_ino);
  EXPECT_EQ(read_file(dst), "base game");
}

TEST(PlaceContentFile, LinksTheFileBehindARelativeSymbolicLink) {
  TempDir dir;
  write_file(dir / "converted/update.nsp", "update");
  fs::create_symlink("update.nsp", dir / "converted/link.nsp");
  const fs::path dst = dir / "content/update-3.0.4.nsp";

  ASSERT_TRUE(native::place_content_file(dir / "converted/link.nsp", dst));
  EXPECT_FALSE(fs::is_symlink(dst));
  EXPECT_EQ(read_file(dst), "update");
}

// A folder on another file system than the temporary folder, so that a hard link fails.
class ShmDir {
 public:
  ShmDir() {
    std::string tmpl = "/dev/shm/quorvan-test-XXXXXX";
    if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~ShmDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(PlaceContentFile, CopiesAcrossFileSystemsKeepingPermissionsAndCopiesAgainNextTime) {
  TempDir dir;
  ShmDir other;
  if (other.path().empty() || stat_of(other.path()).st_dev == stat_of(dir.path()).st_dev) {
    GTEST_SKIP() << "needs a second file system at /dev/shm";
  }
  const fs::path src = other.path() / "dlc.nsp";
  const fs::path dst = dir / "content/dlc/dlc.nsp";
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7 + i / 4096);
  write_file(src, big);
  ASSERT_EQ(::chmod(src.c_str(), 0751), 0);
  set_mtime(src, 1'600'000'000, 5);

  ASSERT_TRUE(native::place_content_file(src, dst));
  EXPECT_EQ(read_file(dst), big);
  EXPECT_EQ(stat_of(dst).st_mode & 07777, 0751u);
  EXPECT_NE(stat_of(dst).st_mtim.tv_sec, 1'600'000'000);

  // The copy's modification time differs from the source's, so the next run copies it again.
  write_file(dst, std::string(big.size(), 'x'));
  ASSERT_TRUE(native::place_content_file(src, dst));
  EXPECT_EQ(read_file(dst), big);
}

TEST(PlaceContentFile, ReportsTheSystemError) {
  TempDir dir;
  write_file(dir / "base.nsp", "base");
  write_file(dir / "content/base.nsp/inside", "a folder where the file should go");
  write_file(dir / "blocker", "a file where a folder should go");

  const struct {
    fs::path src;
    fs::path dst;
    const char* text;
  } cases[] = {
      {dir / "missing.nsp", dir / "content/a.nsp", "No such file or directory (os error 2)"},
      {dir / "base.nsp", dir / "content/base.nsp", "Is a directory (os error 21)"},
      {dir / "base.nsp", dir / "blocker/base.nsp", "File exists (os error 17)"},
  };
  for (const auto& c : cases) {
    const auto result = native::place_content_file(c.src, c.dst);
    ASSERT_FALSE(result) << c.dst;
    EXPECT_EQ(result.error().text(), c.text) << c.dst;
  }
  EXPECT_FALSE(fs::exists(dir / "content/a.nsp"));
}

TEST(DlcTargetNames, KeepsOnlyPathsThatNameAFile) {
  const std::vector<std::string> dlc = {
      "/games/dlc/Wave 1.nsp",
      "relative.nsp",
      "/games/dlc/..",
      "/games/dlc/.",
      "/games/dlc/",
      "",
      "..",
      "/games/\xff\xfe.nsp",
  };
  EXPECT_EQ(
      native::dlc_target_names(dlc),
      (std::vector<std::string>{"Wave 1.nsp", "relative.nsp", "\xEF\xBF\xBD\xEF\xBF\xBD.nsp"}));
}

}  // namespace
