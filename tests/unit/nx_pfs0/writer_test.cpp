#include <gtest/gtest.h>

#include "bytes.hpp"
#include "nx/pfs0.hpp"
#include "nx/pfs0_writer.hpp"

namespace {

using namespace pfs0_test;
using nx::pfs0::PlannedEntry;

std::span<const std::byte> bytes_of(std::string_view s) {
  return std::as_bytes(std::span(s));
}

TEST(Pfs0BuildHeader, PadsTheTableSoTheDataStartIsAMultipleOf16) {
  auto one = nx::pfs0::build_header(std::vector<PlannedEntry>{{"a", 5}});
  ASSERT_TRUE(one.has_value());
  Bytes expected = image(1, 8, {{0, 5, 0}}, std::string("a\0\0\0\0\0\0\0", 8), 0);
  EXPECT_EQ(*one, expected);

  // 24*2 + raw 16 = 64 is already a multiple of 16: no padding.
  auto exact = nx::pfs0::build_header(std::vector<PlannedEntry>{{"abcdefg", 3}, {"hijklmn", 4}});
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(*exact, image(2, 16, {{0, 3, 0}, {3, 4, 8}}, std::string("abcdefg\0hijklmn\0", 16), 0));
}

TEST(Pfs0BuildHeader, RefusesBadPlans) {
  struct Case {
    std::vector<PlannedEntry> planned;
    const char* error;
  };
  const std::vector<Case> cases = {
      {{}, "PFS0 writer: at least one entry is required"},
      {std::vector<PlannedEntry>(65537, {"x", 0}), "PFS0 writer: too many entries"},
      {{{"ok", 1}, {"", 1}}, "PFS0 writer: entry 1 has an invalid name"},
      {{{"ok", 1}, {std::string("a\0b", 3), 1}, {"", 1}},
       "PFS0 writer: entry 1 has an invalid name"},
      {{{"a", ~0ull}, {"b", 1}}, "PFS0 writer: entry sizes overflow"},
  };
  for (const Case& c : cases) {
    auto header = nx::pfs0::build_header(c.planned);
    ASSERT_FALSE(header.has_value()) << c.error;
    EXPECT_EQ(header.error().text(), c.error);
  }
  EXPECT_TRUE(nx::pfs0::build_header(std::vector<PlannedEntry>(65536, {"x", 0})).has_value());
}

class Pfs0WriterTest : public ::testing::Test {
 protected:
  base::FileWriter open_output() {
    auto out = base::FileWriter::create(dir.path() / "out.nsp", 64);
    EXPECT_TRUE(out.has_value());
    return std::move(*out);
  }
  TempDir dir;
};

TEST_F(Pfs0WriterTest, WritesEntriesInOrderAndTheResultParses) {
  auto out = open_output();
  // The empty entries in the middle and at the end complete on their own.
  auto w = nx::pfs0::new_writer({{"one", 3}, {"empty", 0}, {"two", 70}, {"tail", 0}}, out);
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(nx::pfs0::write_entry_data(*w, bytes_of("abc")).has_value());
  std::string big(70, 'z');
  ASSERT_TRUE(nx::pfs0::write_entry_data(*w, bytes_of(big)).has_value());
  ASSERT_TRUE(nx::pfs0::finish_writer(*w).has_value());

  auto archive = nx::pfs0::open(dir.path() / "out.nsp");
  ASSERT_TRUE(archive.has_value()) << archive.error().text();
  ASSERT_EQ(archive->entries.size(), 4u);
  EXPECT_EQ(archive->data_start % 16, 0u);
  EXPECT_EQ(archive->entries[2].name, "two");
  EXPECT_EQ(archive->entries[2].offset, archive->data_start + 3);
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "out.nsp"), archive->data_start + 73);
}

TEST_F(Pfs0WriterTest, RefusesOverlongDataWithoutWritingAndCountsUnwrittenEntries) {
  auto out = open_output();
  auto w = nx::pfs0::new_writer({{"four", 4}, {"b", 1}, {"c", 1}}, out);
  ASSERT_TRUE(w.has_value());
  auto over = nx::pfs0::write_entry_data(*w, bytes_of("12345"));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().text(),
            "PFS0 writer: entry 'four' data exceeds the declared size (4 bytes)");
  EXPECT_EQ(w->written, 0u);
  ASSERT_TRUE(nx::pfs0::write_entry_data(*w, bytes_of("1234")).has_value());
  ASSERT_TRUE(nx::pfs0::write_entry_data(*w, bytes_of("b")).has_value());
  auto finish = nx::pfs0::finish_writer(*w);
  ASSERT_FALSE(finish.has_value());
  EXPECT_EQ(finish.error().text(), "PFS0 writer: 2 of 3 entries were written");
  ASSERT_TRUE(nx::pfs0::write_entry_data(*w, bytes_of("c")).has_value());
  auto after = nx::pfs0::write_entry_data(*w, bytes_of("d"));
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().text(), "PFS0 writer: all entries already written");
  EXPECT_TRUE(nx::pfs0::finish_writer(*w).has_value());
  EXPECT_TRUE(nx::pfs0::finish_writer(*w).has_value());  // flushes again, no recount
}

std::string hex(std::span<const std::uint8_t> d) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (auto b : d) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

TEST_F(Pfs0WriterTest, HashingAdapterHashesWhatItWritesAndWrapsWriterRefusals) {
  {
    auto out = open_output();
    auto w = nx::pfs0::new_writer({{"x", 3}}, out);
    nx::pfs0::HashingEntryWriter h(*w);
    EXPECT_TRUE(nx::pfs0::write_all_hashed(h, {}).has_value());
    EXPECT_EQ(hex(h.finish_digest()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  }
  auto out = open_output();
  auto w = nx::pfs0::new_writer({{"x", 3}}, out);
  nx::pfs0::HashingEntryWriter h(*w);
  ASSERT_TRUE(nx::pfs0::write_all_hashed(h, bytes_of("ab")).has_value());
  ASSERT_TRUE(nx::pfs0::write_all_hashed(h, bytes_of("c")).has_value());
  auto refused = nx::pfs0::write_all_hashed(h, bytes_of("d"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, base::IoKind::Other);
  EXPECT_EQ(refused.error().text(), "PFS0 writer: all entries already written");
  EXPECT_EQ(h.count(), 3u);
  EXPECT_EQ(hex(h.finish_digest()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(NxError, DisplayTexts) {
  using nx::NxError;
  EXPECT_EQ(NxError::io(base::IoError::from_errno(2)).text(),
            "i/o error: No such file or directory (os error 2)");
  EXPECT_EQ(NxError::invalid("m").text(), "m");
  EXPECT_EQ(NxError::key_file(12, "bad").text(), "key file parse error at line 12: bad");
  EXPECT_EQ(NxError::cnmt_xml("x").text(), "cnmt xml parse error: x");
  EXPECT_EQ(NxError::zip("z").text(), "zip error: z");
  EXPECT_EQ(NxError::cancelled().text(), "conversion cancelled");
  EXPECT_EQ(NxError::hash_mismatch("n.nca", "aa", "bb").text(),
            "nca hash verification failed for n.nca: expected aa..., got bb...");
}

}  // namespace
