#include <gtest/gtest.h>

#include "nsz_builder.hpp"
#include "nx/ncz.hpp"

namespace {

using namespace ncz_test;
using pfs0_test::put32;
using pfs0_test::put64;
using pfs0_test::TempDir;

nx::NxResult<nx::ncz::NczHeader> read(const Bytes& entry) {
  TempDir dir;
  auto reader = base::FileReader::open(dir.write("e.ncz", entry));
  auto r = nx::pfs0::entry_reader(*reader, 0, entry.size());
  return nx::ncz::read_header(r, entry.size());
}

Bytes table(std::uint64_t count, const std::vector<Section>& sections) {
  Bytes b(0x4000, std::byte{0x5A});
  pfs0_test::put(b, "NCZSECTN");
  put64(b, count);
  for (const auto& s : sections) {
    put64(b, std::uint64_t(s.offset));
    put64(b, std::uint64_t(s.size));
    put64(b, std::uint64_t(s.crypto_type));
    b.insert(b.end(), 40, std::byte{0});
  }
  return b;
}

Bytes with_blocks(Bytes b, std::uint8_t exponent, const std::vector<std::uint32_t>& sizes,
                  std::uint64_t decompressed, std::size_t body) {
  pfs0_test::put(b, "NCZBLOCK");
  b.push_back(std::byte{2});
  b.push_back(std::byte{1});
  b.push_back(std::byte{0});
  b.push_back(std::byte{exponent});
  put32(b, std::uint32_t(sizes.size()));
  put64(b, decompressed);
  for (auto s : sizes)
    put32(b, s);
  b.insert(b.end(), body, std::byte{0});
  return b;
}

TEST(NczReadHeader, RefusesBrokenHeaders) {
  Bytes bad_magic = table(1, {{0x4000, 16, 0}});
  bad_magic[0x4003] = std::byte{'x'};
  Bytes exact = table(1, {});
  const Section one{0x4000, 0x100, 3};
  struct Case {
    Bytes entry;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Bytes(0x400f), "NCZ entry too small to hold a header"},
      {bad_magic, "NCZ: NCZSECTN magic not found"},
      {table(0, {}), "NCZ: invalid section count 0"},
      {table(65537, {}), "NCZ: invalid section count 65537"},
      {exact, "NCZ: section table exceeds the entry size"},
      {table(2, {{0x4000, 0, 3}, {0x5000, -5, 3}}), "NCZ: no non-empty sections"},
      {table(2, {{0x5000, 16, 3}, {0x4000, 16, 3}}), "NCZ: section table is not sorted by offset"},
      {with_blocks(table(1, {one}), 13, {1}, 100, 1),
       "NCZ: NCZBLOCK exponent 13 out of range (14..=32)"},
      {with_blocks(table(1, {one}), 33, {1}, 100, 1),
       "NCZ: NCZBLOCK exponent 33 out of range (14..=32)"},
      {with_blocks(table(1, {one}), 14, {}, 100, 0), "NCZ: NCZBLOCK declares zero blocks"},
      {[&] {
         Bytes b = with_blocks(table(1, {one}), 14, {}, 100, 0);
         put32(b, 7);  // one size of the two declared blocks
         b[0x4050 + 12] = std::byte{2};
         return b;
       }(),
       "NCZ: NCZBLOCK size list exceeds the entry size"},
      {with_blocks(table(1, {one}), 14, {10, 11}, 100, 20),
       "NCZ: NCZBLOCK compressed data exceeds the entry size"},
  };
  for (const Case& c : cases) {
    auto h = read(c.entry);
    ASSERT_FALSE(h.has_value()) << c.error;
    EXPECT_EQ(h.error().text(), c.error);
  }
}

TEST(NczReadHeader, DropsEmptyRecordsPutsAFillerFirstAndReadsBlocks) {
  // Negative and empty sizes are dropped; equal offsets pass; the first kept one starts at 0x8000.
  Bytes entry = table(4, {{0x1000, -1, 3}, {0x8000, 0x100, 3}, {0x8000, 0x200, 0}, {0x9000, 0, 3}});
  entry.insert(entry.end(), 50, std::byte{1});
  auto h = read(entry);
  ASSERT_TRUE(h.has_value()) << h.error().text();
  ASSERT_EQ(h->sections.size(), 3u);
  EXPECT_EQ(h->sections[0].offset, 0x4000);
  EXPECT_EQ(h->sections[0].size, 0x4000);
  EXPECT_EQ(h->sections[0].crypto_type, 0);
  EXPECT_FALSE(h->blocks.has_value());
  EXPECT_EQ(h->body_offset, 0x4010u + 4 * 64);
  EXPECT_EQ(h->content_end, 0x8200u);

  Bytes blocked = with_blocks(table(1, {{0x4000, 0x4000, 3}}), 14, {100}, 0x4000, 100);
  auto b = read(blocked);
  ASSERT_TRUE(b.has_value()) << b.error().text();
  ASSERT_TRUE(b->blocks.has_value());
  EXPECT_EQ(b->blocks->block_size, 1u << 14);
  EXPECT_EQ(b->blocks->sizes, std::vector<std::uint32_t>{100});
  EXPECT_EQ(b->blocks->data_offset, 0x4050u + 24 + 4);
  EXPECT_EQ(b->body_offset, b->blocks->data_offset);
}

TEST(NczContentEnd, TakesTheLargestSaturatedEndAndAtLeast0x4000) {
  using S = nx::ncz::NczSection;
  EXPECT_EQ(nx::ncz::content_end({}), 0x4000u);
  std::vector<S> low = {S{0, 0x100, 0, {}, {}}};
  EXPECT_EQ(nx::ncz::content_end(low), 0x4000u);
  std::vector<S> two = {S{0x4000, 0x10, 0, {}, {}}, S{0x20000, 0x10000, 3, {}, {}}};
  EXPECT_EQ(nx::ncz::content_end(two), 0x30000u);
  std::vector<S> huge = {S{INT64_MAX - 5, 100, 0, {}, {}}};
  EXPECT_EQ(nx::ncz::content_end(huge), std::uint64_t(INT64_MAX));
  std::vector<S> negative = {S{-0x10000, 0x100, 0, {}, {}}};
  EXPECT_EQ(nx::ncz::content_end(negative), 0x4000u);
}

TEST(NczMapZstdError, FormatErrorsBecomeInvalidOthersStayIo) {
  using base::IoError;
  using base::IoKind;
  EXPECT_EQ(
      nx::ncz::map_zstd_error("solid NCZ", IoError{IoKind::Other, 0, "Data corruption detected"})
          .text(),
      "solid NCZ: zstd decode error: Data corruption detected");
  auto eof = nx::ncz::map_zstd_error("NCZBLOCK", IoError::unexpected_eof());
  EXPECT_TRUE(eof.is<nx::NxError::Invalid>());
  EXPECT_EQ(eof.text(), "NCZBLOCK: zstd decode error: failed to fill whole buffer");
  EXPECT_TRUE(nx::ncz::map_zstd_error("NCZBLOCK", IoError{IoKind::InvalidData, 0, "x"})
                  .is<nx::NxError::Invalid>());
  auto os = nx::ncz::map_zstd_error("solid NCZ", IoError::from_errno(5));
  EXPECT_TRUE(os.is<nx::NxError::Io>());
  EXPECT_EQ(os.text(), "i/o error: Input/output error (os error 5)");
  EXPECT_TRUE(nx::ncz::map_zstd_error("NCZBLOCK", IoError::from_errno(4)).is<nx::NxError::Io>());
}

TEST(NczVerifyNcaName, ComparesTheStemCaseInsensitively) {
  std::array<std::uint8_t, 32> digest{};
  for (int i = 0; i < 32; ++i)
    digest[i] = std::uint8_t(0xa0 + i);
  const std::string id = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
  EXPECT_TRUE(nx::ncz::verify_nca_name(digest, id + ".nca").has_value());
  EXPECT_TRUE(
      nx::ncz::verify_nca_name(digest, "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF.cnmt.nca").has_value());

  auto wrong = nx::ncz::verify_nca_name(digest, "00" + id.substr(2) + ".nca");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().text(), "nca hash verification failed for 00" + id.substr(2) +
                                      ".nca: expected 00" + id.substr(2) + "..., got " + id +
                                      "...");
  for (std::string name : {id.substr(1) + ".nca", id + "0.nca", "g" + id.substr(1) + ".nca"}) {
    std::string stem = name.substr(0, name.find('.'));
    auto bad = nx::ncz::verify_nca_name(digest, name);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text(), "cannot verify NCA '" + name + "': name id '" + stem +
                                      "' is not a 32-char hex content id");
  }
}

}  // namespace
