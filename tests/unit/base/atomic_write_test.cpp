#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/file_io.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

unsigned mode_bits(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

std::size_t entries_in(const fs::path& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Whatever sits at the name or at its temporary name is replaced itself: the bytes never land
// where a link points, a FIFO never blocks the write, and the folder ends up holding the one
// regular file.
TEST(WriteFileAtomically, ReplacesWhateverSitsAtTheNameAndNeverWritesThroughIt) {
  TempDir tmp;
  const fs::path dir = tmp / "data";
  const fs::path file = dir / "manifest.json";
  const fs::path victim = tmp / "victim";
  struct Case {
    const char* name;
    void (*put)(const fs::path& file, const fs::path& victim);
  };
  const Case cases[] = {
      {"link to a file",
       [](const fs::path& f, const fs::path& v) {
         write_file(v, "outside");
         fs::create_symlink(v, f);
       }},
      {"dangling link", [](const fs::path& f, const fs::path& v) { fs::create_symlink(v, f); }},
      {"fifo", [](const fs::path& f, const fs::path&) { ::mkfifo(f.c_str(), 0600); }},
      {"link at the temporary name",
       [](const fs::path& f, const fs::path& v) {
         write_file(v, "outside");
         fs::create_symlink(v, f.native() + ".tmp");
       }},
      {"an older, longer file",
       [](const fs::path& f, const fs::path&) { write_file(f, "an older, longer content"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::remove(victim);
    fs::create_directories(dir);
    c.put(file, victim);
    const bool victim_existed = fs::exists(victim);

    auto written = base::write_file_atomically(file, "{}\n");
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(read_file(file), "{}\n");
    EXPECT_EQ(entries_in(dir), 1u);
    EXPECT_EQ(fs::exists(victim), victim_existed);
    if (victim_existed) {
      EXPECT_EQ(read_file(victim), "outside");
    }
  }
}

TEST(WriteFileAtomically, SharedFilesFollowTheUmaskPrivateOnesAreAlways0600) {
  TempDir tmp;
  const mode_t old = ::umask(022);
  ASSERT_TRUE(base::write_file_atomically(tmp / "shared", "s"));
  ::umask(0277);
  ASSERT_TRUE(base::write_file_atomically(tmp / "private", "p", base::FileAccess::Private));
  ::umask(old);
  EXPECT_EQ(mode_bits(tmp / "shared"), 0644u);
  EXPECT_EQ(mode_bits(tmp / "private"), 0600u);
  EXPECT_EQ(read_file(tmp / "private"), "p");
}

// A folder at the name: the rename fails with the system's text, the folder stays and the complete
// temporary file is left beside it. A missing folder fails before anything is written.
TEST(WriteFileAtomically, AFailedRenameOrCreationIsReported) {
  TempDir tmp;
  fs::create_directories(tmp / "in-the-way" / "inside");
  auto r = base::write_file_atomically(tmp / "in-the-way", "whole");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(tmp / "in-the-way" / "inside"));
  EXPECT_EQ(read_file(tmp / "in-the-way.tmp"), "whole");

  auto missing = base::write_file_atomically(tmp / "nowhere" / "file", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
}

}  // namespace
