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
      {"a file at the old temporary name",
       [](const fs::path& f, const fs::path&) { write_file(f.native() + ".tmp", "a user's"); }},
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
    // Nothing else is touched, and no temporary is left.
    const bool other = fs::exists(fs::symlink_status(file.native() + ".tmp"));
    EXPECT_EQ(entries_in(dir), other ? 2u : 1u);
    if (other) {
      EXPECT_EQ(read_file(file.native() + ".tmp"), "a user's");
    }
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

// A failure names the file with the system's text: a folder at the name (the folder stays and no
// temporary is left), a missing folder, a file name too long for the file system.
TEST(WriteFileAtomically, AFailureNamesTheFile) {
  TempDir tmp;
  fs::create_directories(tmp / "sdl2-config.ini" / "inside");
  auto r = base::write_file_atomically(tmp / "sdl2-config.ini", "whole");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "sdl2-config.ini: Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(tmp / "sdl2-config.ini" / "inside"));
  EXPECT_EQ(entries_in(tmp.path()), 1u);

  auto missing = base::write_file_atomically(tmp / "nowhere" / "file", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "file: No such file or directory (os error 2)");

  // 255 bytes, the limit, is written: its temporary's name does not grow with it.
  const std::string longest(255, 'l');
  ASSERT_TRUE(base::write_file_atomically(tmp / longest, "x"));
  EXPECT_EQ(read_file(tmp / longest), "x");
  auto too_long = base::write_file_atomically(tmp / (longest + "l"), "x");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().text(), longest + "l: File name too long (os error 36)");
  EXPECT_EQ(entries_in(tmp.path()), 2u);
}

}  // namespace
