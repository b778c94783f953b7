#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/file_io.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

TEST(ReadRegularFile, ReadsTheWholeFileWithOrWithoutABound) {
  TempDir tmp;
  const std::string big(200 * 1024 + 7, 'q');  // more than one read of the loop
  testing_support::write_file(tmp / "big", big);
  testing_support::write_file(tmp / "empty", "");

  EXPECT_EQ(base::read_regular_file(tmp / "big").value_or("failed"), big);
  EXPECT_EQ(base::read_regular_file(tmp / "big", big.size()).value_or("failed"), big);
  EXPECT_EQ(base::read_regular_file(tmp / "empty").value_or("failed"), "");
  const auto over = base::read_regular_file(tmp / "big", big.size() - 1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "file too large");
}

// What is not a regular file fails at once, with the same texts through every opening function.
TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir tmp;
  fs::create_directories(tmp / "folder");
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::string text;
  };
  const Case cases[] = {
      {tmp / "folder", "Is a directory (os error 21)"},
      {tmp / "fifo", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {tmp / "missing", "No such file or directory (os error 2)"},
      {std::string("nul\0in", 6), "file name contained an unexpected NUL byte"},
  };
  for (const Case& c : cases) {
    auto whole = base::read_regular_file(c.path);
    ASSERT_FALSE(whole) << c.path;
    EXPECT_EQ(whole.error().text(), c.text) << c.path;
    auto tail = base::read_regular_file_tail(c.path, 10);
    ASSERT_FALSE(tail) << c.path;
    EXPECT_EQ(tail.error().text(), c.text) << c.path;
    auto reader = base::FileReader::open(c.path);
    ASSERT_FALSE(reader) << c.path;
    EXPECT_EQ(reader.error().text(), c.text) << c.path;
  }
}

TEST(OpenRegularForWrite, RefusesAFifoOrAFolderAndOpensAFile) {
  TempDir tmp;
  fs::create_directories(tmp / "folder");
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  auto fifo = base::open_regular_for_write(tmp / "fifo", O_WRONLY, 0644);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().text(), "not a regular file");
  auto folder = base::open_regular_for_write(tmp / "folder", O_WRONLY, 0644);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().text(), "Is a directory (os error 21)");
  auto created = base::create_new_file(tmp / "folder", 0644);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().text(), "Is a directory (os error 21)");

  auto file = base::open_regular_for_write(tmp / "new", O_WRONLY | O_CREAT, 0644);
  ASSERT_TRUE(file) << file.error().text();
  // Back in blocking mode for the writes that follow.
  EXPECT_EQ(::fcntl(*file, F_GETFL) & O_NONBLOCK, 0);
  ::close(*file);
}

}  // namespace
