#include <gtest/gtest.h>

#include "bytes.hpp"
#include "nx/pfs0.hpp"

namespace {

using namespace pfs0_test;

nx::NxResult<nx::pfs0::Pfs0Archive> parse_bytes(const TempDir& dir, const Bytes& bytes) {
  auto reader = base::FileReader::open(dir.write("p.nsp", bytes));
  EXPECT_TRUE(reader.has_value());
  return nx::pfs0::parse(std::move(*reader));
}

struct BadCase {
  const char* what;
  Bytes bytes;
  const char* error;
};

TEST(Pfs0Parse, RefusesBrokenHeadersWithTheirMessagesInCheckOrder) {
  const std::vector<BadCase> cases = {
      {"15 bytes", Bytes(15, std::byte{'P'}), "file too small to contain a PFS0 header"},
      {"bad magic", image(0, 0, {}, "", 0, "PFS1"), "not a PFS0 container (bad magic)"},
      {"count above the maximum", image(65537, 0, {}, "", 0),
       "PFS0 file count 65537 exceeds the supported maximum"},
      {"table beyond the file", image(0, 1, {}, "", 0), "PFS0 header exceeds the file size"},
      {"name offset equal to the table size", image(1, 16, {{0, 0, 16}}, std::string(16, 'x'), 0),
       "PFS0 entry 0: name offset 0x10 is outside the string table"},
      {"second record's name offset",
       image(2, 4, {{0, 0, 0}, {0, 0, 0xff}}, std::string("a\0\0\0", 4), 0),
       "PFS0 entry 1: name offset 0xff is outside the string table"},
      {"data offset overflow", image(1, 4, {{~0ull - 10, 0, 0}}, std::string("a\0\0\0", 4), 0),
       "PFS0 entry 0: data offset overflows"},
      {"range overflow", image(1, 4, {{0, ~0ull - 20, 0}}, std::string("a\0\0\0", 4), 0),
       "PFS0 entry 0: data range exceeds the file size"},
      {"one byte beyond the end", image(1, 4, {{0, 6, 0}}, std::string("a\0\0\0", 4), 5),
       "PFS0 entry 0: data range exceeds the file size"},
      // The range of entry 1 is checked before any name is looked at.
      {"range checked before names", image(2, 4, {{0, 1, 0}, {0, 9, 0}}, "abcd", 5),
       "PFS0 entry 1: data range exceeds the file size"},
      {"unterminated name", image(2, 4, {{0, 1, 0}, {0, 1, 2}}, std::string("a\0cd", 4), 5),
       "PFS0 entry 1: name is not NUL-terminated within the string table"},
  };
  for (const BadCase& c : cases) {
    TempDir dir;
    auto archive = parse_bytes(dir, c.bytes);
    ASSERT_FALSE(archive.has_value()) << c.what;
    EXPECT_TRUE(archive.error().is<nx::NxError::Invalid>()) << c.what;
    EXPECT_EQ(archive.error().text(), c.error) << c.what;
  }
}

TEST(Pfs0Parse, AcceptsEmptyArchiveEntriesAtEofSharedNamesAndOverlaps) {
  TempDir dir;
  auto empty = parse_bytes(dir, image(0, 0, {}, "", 0));
  ASSERT_TRUE(empty.has_value()) << empty.error().text();
  EXPECT_TRUE(empty->entries.empty());
  EXPECT_EQ(empty->data_start, 16u);

  // Entry 0 ends exactly at the end of the file; 1 shares 0's name and overlaps it; 2 is empty.
  auto archive = parse_bytes(
      dir, image(3, 8, {{0, 5, 0}, {2, 3, 0}, {1, 0, 3}}, std::string("ab\0\0\0\0\0\0", 8), 5));
  ASSERT_TRUE(archive.has_value()) << archive.error().text();
  ASSERT_EQ(archive->entries.size(), 3u);
  EXPECT_EQ(archive->data_start, 16u + 72 + 8);
  EXPECT_EQ(archive->entries[0].name, "ab");
  EXPECT_EQ(archive->entries[0].offset, 96u);
  EXPECT_EQ(archive->entries[1].name, "ab");
  EXPECT_EQ(archive->entries[1].offset, 98u);
  EXPECT_EQ(archive->entries[2].name, "");
  // The file stands just past the string table.
  EXPECT_EQ(archive->reader.position(), 96u);
}

TEST(Pfs0Parse, AcceptsTheLargestCountAndDecodesNamesLossily) {
  TempDir dir;
  std::vector<Record> records(65536, Record{0, 0, 0});
  auto big = parse_bytes(dir, image(65536, 4, records, std::string("n\0\0\0", 4), 0));
  ASSERT_TRUE(big.has_value()) << big.error().text();
  EXPECT_EQ(big->entries.size(), 65536u);

  auto lossy = parse_bytes(dir, image(1, 4, {{0, 0, 0}},
                                      std::string("a\xff"
                                                  "b\0",
                                                  4),
                                      0));
  ASSERT_TRUE(lossy.has_value());
  EXPECT_EQ(lossy->entries[0].name,
            "a\xef\xbf\xbd"
            "b");
}

TEST(Pfs0Parse, OpenFailureIsAnIoErrorAndNulPathsAreRefused) {
  TempDir dir;
  auto missing = nx::pfs0::open(dir.path() / "missing.nsp");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "i/o error: No such file or directory (os error 2)");
  auto nul = nx::pfs0::open(std::string("a\0b", 3));
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().text(), "i/o error: file name contained an unexpected NUL byte");
}

TEST(Pfs0Parse, FindsEntriesBySuffixIgnoringAsciiCase) {
  std::vector<nx::pfs0::Pfs0Entry> entries = {
      {"a.nca", 0, 0}, {"B.CNMT.XML", 0, 0}, {"c.cnmt.xml", 0, 0}, {"d.tik", 0, 0}};
  EXPECT_EQ(nx::pfs0::find_entry_by_suffix(entries, ".cnmt.xml"), 1u);
  EXPECT_EQ(nx::pfs0::find_entry_by_suffix(entries, ".TIK"), 3u);
  EXPECT_EQ(nx::pfs0::find_entry_by_suffix(entries, ".cert"), std::nullopt);
}

TEST(Pfs0EntryReader, ReadsWithinItsEntryAndSeeksClamped) {
  TempDir dir;
  Bytes bytes = image(2, 8, {{0, 3, 0}, {3, 2, 2}}, std::string("a\0b\0\0\0\0\0", 8), 0);
  for (char c : std::string("xyzUV"))
    bytes.push_back(std::byte(c));
  auto archive = parse_bytes(dir, bytes);
  ASSERT_TRUE(archive.has_value());

  auto r = nx::pfs0::entry_reader(*archive, archive->entries[0]);
  std::array<std::byte, 8> buf{};
  auto n = nx::pfs0::entry_read(r, buf);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 3u);
  EXPECT_EQ(buf[2], std::byte{'z'});
  EXPECT_EQ(*nx::pfs0::entry_read(r, buf), 0u);

  EXPECT_EQ(*nx::pfs0::entry_seek(r, 1), 1u);
  std::array<std::byte, 2> two{};
  ASSERT_TRUE(nx::pfs0::entry_read_exact(r, two).has_value());
  EXPECT_EQ(two[0], std::byte{'y'});
  EXPECT_EQ(*nx::pfs0::entry_seek(r, 99), 3u);
  EXPECT_EQ(*nx::pfs0::entry_read(r, buf), 0u);

  auto second = nx::pfs0::entry_reader(*archive, archive->entries[1]);
  std::array<std::byte, 3> three{};
  auto short_read = nx::pfs0::entry_read_exact(second, three);
  ASSERT_FALSE(short_read.has_value());
  EXPECT_EQ(short_read.error().kind, base::IoKind::UnexpectedEof);
  EXPECT_EQ(short_read.error().text(), "failed to fill whole buffer");
}

TEST(FileReader, RefusesFifosAndDirectoriesWithoutBlocking) {
  TempDir dir;
  std::filesystem::path fifo = dir.path() / "pipe.nsz";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto f = base::FileReader::open(fifo);
  ASSERT_FALSE(f.has_value());
  EXPECT_EQ(f.error().text(), "not a regular file");
  auto d = base::FileReader::open(dir.path());
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().text(), "Is a directory (os error 21)");
}

}  // namespace
