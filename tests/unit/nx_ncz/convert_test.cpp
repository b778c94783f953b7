#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "base/temp_file.hpp"
#include "nsz_builder.hpp"
#include "nx/ncz_convert.hpp"

namespace {

using namespace ncz_test;
using pfs0_test::read_file;
using pfs0_test::TempDir;
namespace fs = std::filesystem;

struct Calls {
  std::vector<std::uint64_t> done;
  std::uint64_t total = 0;
  std::vector<std::string> lines;
};

class ConvertTest : public ::testing::Test {
 protected:
  std::expected<fs::path, std::string> convert(const fs::path& src, const std::string& name,
                                               std::uint64_t cancel_after = UINT64_MAX) {
    cancel = false;
    calls = {};
    nx::ncz::Progress progress = [&](std::uint64_t done, std::uint64_t total, std::string_view) {
      calls.done.push_back(done);
      calls.total = total;
      if (done >= cancel_after) cancel = true;
    };
    auto log = [&](std::string_view line) { calls.lines.emplace_back(line); };
    return nx::ncz::convert_to_nsp(src, out, name, progress, cancel, log);
  }
  // Whether a temporary of a writer is left in the output folder.
  bool has_part() const {
    for (auto& e : fs::directory_iterator(out)) {
      if (base::is_temp_name(e.path().filename().string())) return true;
    }
    return false;
  }

  TempDir dir;
  fs::path out = dir.path() / "out" / "deep";
  std::atomic<bool> cancel{false};
  Calls calls;
};

// Sections: a filler-forming start at 0x8000 (so the body feeds the filler), an encrypted section
// that starts unaligned, a zero gap over 1 MiB, a section of 2.2 MiB and one of another crypto
// type. Behind a plain entry of 2.5 MiB, the gap and the large section cross the points where the
// output is cut into pieces (file offsets that are multiples of 2 MiB).
const std::vector<Section> kSections = {
    {0x8000, 0x1000, 3, 0x11, 0x22},
    {0x9005, 0x2345, 4, 0x33, 0x44},
    {0x120000, 0x230000, 3, 0x55, 0x66},
    {0x360000, 0x800, 1, 0x77, 0x88},
};

TEST_F(ConvertTest, RestoresSolidNczByteForByteThenSkipsByStamp) {
  Nca nca = make_nca(kSections);
  Bytes ticket(0x2c0, std::byte{7});
  Bytes plain(0x280003);
  for (std::size_t i = 0; i < plain.size(); ++i)
    plain[i] = std::byte(i * 131 % 251);
  fs::path src = dir.write("game.NSZ", package({{"t.tik", ticket},
                                                {"plain.bin", plain},
                                                {nca.id + ".NCZ", solid_ncz(nca, kSections)},
                                                {"empty.bin", {}}}));
  Bytes expected = package(
      {{"t.tik", ticket}, {"plain.bin", plain}, {nca.id + ".nca", nca.data}, {"empty.bin", {}}});

  auto dest = convert(src, "game.nsp");
  ASSERT_TRUE(dest.has_value()) << dest.error();
  EXPECT_EQ(*dest, out / "game.nsp");
  EXPECT_EQ(read_file(*dest), expected);
  EXPECT_FALSE(has_part());
  const std::string stamp = src.string() + "\n" + std::to_string(fs::file_size(src)) + "\n";
  auto stamp_bytes = read_file(out / "game.nsp.source");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stamp_bytes.data()), stamp_bytes.size()),
            stamp);
  // Progress starts at the header length and ends at the total, which is the file's size.
  ASSERT_FALSE(calls.done.empty());
  const auto header = nx::pfs0::build_header(std::vector<nx::pfs0::PlannedEntry>{
      {"t.tik", 0}, {"plain.bin", 0}, {nca.id + ".nca", 0}, {"empty.bin", 0}});
  EXPECT_EQ(calls.done.front(), header->size());
  EXPECT_EQ(calls.done.back(), expected.size());
  EXPECT_EQ(calls.total, expected.size());
  ASSERT_EQ(calls.lines.size(), 1u);
  const std::string prefix = "converted " + src.string() + " -> " + (out / "game.nsp").string() +
                             " (" + std::to_string(expected.size()) + " bytes, ";
  EXPECT_EQ(calls.lines[0].substr(0, prefix.size()), prefix);
  EXPECT_TRUE(calls.lines[0].ends_with("s)"));
  EXPECT_EQ(calls.lines[0][calls.lines[0].size() - 4], '.');

  // Same source again: nothing is done, not even a progress call.
  ASSERT_TRUE(convert(src, "game.nsp").has_value());
  EXPECT_TRUE(calls.done.empty());
  EXPECT_TRUE(calls.lines.empty());

  // A stamp missing its final line feed forces a full conversion.
  {
    std::ofstream(out / "game.nsp.source", std::ios::binary | std::ios::trunc)
        << stamp.substr(0, stamp.size() - 1);
  }
  ASSERT_TRUE(convert(src, "game.nsp").has_value());
  EXPECT_FALSE(calls.done.empty());
  EXPECT_EQ(read_file(*dest), expected);
}

TEST_F(ConvertTest, RestoresBlockCompressedNcz) {
  // e = 14: blocks of 16 KiB; block 1 is random and stored raw; the last block is short.
  const std::vector<Section> sections = {{0x4000, 0x9123, 3, 0x10, 0x20}};
  Nca nca = make_nca(sections);
  std::mt19937 rng(3);
  for (std::size_t i = 0x4000; i < 0x8000; ++i)
    nca.body[i] = std::byte(rng());
  nca = [&] {
    // Rebuild the NCA from the modified body so the raw block is part of it.
    Nca n = nca;
    Bytes stored = nca.body;
    unsigned char key[16], iv[16] = {};
    std::fill_n(key, 16, 0x10);
    std::fill_n(iv, 8, 0x20);
    iv[15] = 0x00;
    iv[14] = 0x04;  // 0x4000 / 16 = 0x400
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key, iv);
    auto* p = reinterpret_cast<unsigned char*>(stored.data());
    EVP_EncryptUpdate(ctx, p, &len, p, int(stored.size()));
    EVP_CIPHER_CTX_free(ctx);
    std::copy(stored.begin(), stored.end(), n.data.begin() + 0x4000);
    n.id = sha_id(n.data);
    return n;
  }();
  Bytes entry = section_table(nca, sections);
  std::vector<Bytes> blocks;
  for (std::size_t at = 0; at < nca.body.size(); at += 0x4000) {
    Bytes piece(nca.body.begin() + at, nca.body.begin() + std::min(nca.body.size(), at + 0x4000));
    Bytes z = zstd(piece);
    blocks.push_back(z.size() < piece.size() ? z : piece);
  }
  pfs0_test::put(entry, "NCZBLOCK");
  entry.insert(entry.end(), {std::byte{2}, std::byte{1}, std::byte{0}, std::byte{14}});
  pfs0_test::put32(entry, std::uint32_t(blocks.size()));
  pfs0_test::put64(entry, nca.body.size());
  for (auto& b : blocks)
    pfs0_test::put32(entry, std::uint32_t(b.size()));
  for (auto& b : blocks)
    entry.insert(entry.end(), b.begin(), b.end());
  ASSERT_EQ(blocks[1].size(), 0x4000u);

  fs::path src = dir.write("b.nsz", package({{nca.id + ".ncz", entry}}));
  auto dest = convert(src, "b.nsp");
  ASSERT_TRUE(dest.has_value()) << dest.error();
  EXPECT_EQ(read_file(*dest), package({{nca.id + ".nca", nca.data}}));
}

TEST_F(ConvertTest, FailuresLeaveNoPartAndKeepTheOldDestination) {
  const std::vector<Section> sections = {{0x4000, 0x300000, 3}};
  Nca nca = make_nca(sections);
  Bytes entry = solid_ncz(nca, sections);
  fs::path src = dir.write("g.nsz", package({{nca.id + ".ncz", entry}}));
  fs::create_directories(out);
  { std::ofstream(out / "g.nsp") << "older"; }

  // Cancelled in the middle of the section.
  auto cancelled = convert(src, "g.nsp", 0x100000);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), "conversion cancelled");
  EXPECT_FALSE(has_part());
  EXPECT_FALSE(fs::exists(out / "g.nsp.source"));
  auto old = read_file(out / "g.nsp");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(old.data()), old.size()), "older");

  // A name that is not the content's id: the whole entry is written, then the check fails.
  std::string other = "0123456789abcdef0123456789abcdef";
  fs::path wrong = dir.write("w.nsz", package({{other + ".ncz", entry}}));
  auto mismatch = convert(wrong, "g.nsp");
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error(), "nca hash verification failed for " + other + ".nca: expected " +
                                  other + "..., got " + nca.id + "...");
  EXPECT_FALSE(has_part());

  // A body cut short.
  Bytes cut(entry.begin(), entry.end() - 40);
  auto short_body = convert(dir.write("c.nsz", package({{nca.id + ".ncz", cut}})), "g.nsp");
  ASSERT_FALSE(short_body.has_value());
  EXPECT_EQ(short_body.error(), "NCZ: compressed body ended before the last section");
  EXPECT_FALSE(has_part());

  // An empty package fails before any output file exists.
  auto empty = convert(dir.write("e.nsz", pfs0_test::image(0, 0, {}, "", 0)), "e.nsp");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), "PFS0 writer: at least one entry is required");
  EXPECT_FALSE(fs::exists(out / "e.nsp.part"));
  EXPECT_EQ(read_file(out / "g.nsp").size(), 5u);
}

// The stamp is made afresh whatever sits at its name, and whatever sits at the old temporary name
// "<dest>.part" is left alone: nothing is ever written where a link points, a FIFO does not stop
// the conversion, and the installed package and its stamp are regular files.
TEST_F(ConvertTest, WhateverSitsAtThePartOrStampNameIsReplacedNotWrittenThrough) {
  const std::vector<Section> sections = {{0x4000, 0x2000, 3}};
  Nca nca = make_nca(sections);
  fs::path src = dir.write("p.nsz", package({{nca.id + ".ncz", solid_ncz(nca, sections)}}));
  const Bytes expected = package({{nca.id + ".nca", nca.data}});
  const fs::path victim = dir.path() / "victim";
  struct Case {
    const char* name;
    void (*put)(const fs::path& part, const fs::path& victim);
  };
  const Case cases[] = {
      {"link to a file",
       [](const fs::path& part, const fs::path& victim) {
         std::ofstream(victim) << "outside";
         fs::create_symlink(victim, part);
       }},
      {"dangling link",
       [](const fs::path& part, const fs::path& victim) { fs::create_symlink(victim, part); }},
      {"fifo", [](const fs::path& part, const fs::path&) { ::mkfifo(part.c_str(), 0600); }},
  };
  for (const char* name : {"base-1.0.0.nsp.part", "base-1.0.0.nsp.source"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.name);
      fs::remove_all(out);
      fs::remove(victim);
      fs::create_directories(out);
      c.put(out / name, victim);
      const bool victim_existed = fs::exists(victim);

      auto dest = convert(src, "base-1.0.0.nsp");
      ASSERT_TRUE(dest.has_value()) << dest.error();
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*dest)));
      EXPECT_EQ(read_file(*dest), expected);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "base-1.0.0.nsp.source")));
      EXPECT_FALSE(fs::exists(fs::symlink_status(out / "base-1.0.0.nsp.source.tmp")));
      EXPECT_FALSE(has_part());
      EXPECT_EQ(fs::exists(victim), victim_existed);
      if (victim_existed) {
        EXPECT_EQ(fs::file_size(victim), 7u);
      }
      if (std::string_view(name).ends_with(".part")) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(out / name))) << "not the converter's file";
      }
    }
  }
}

// Output names up to the limit: each converts and is stamped, or, when its stamp's name would be
// too long, fails before any work with a text that names the file; no unstamped output and no
// temporary is ever left.
TEST_F(ConvertTest, NamesUpToTheLimitConvertAndStampOrFailFirst) {
  const std::vector<Section> sections = {{0x4000, 0x2000, 3}};
  Nca nca = make_nca(sections);
  fs::path src = dir.write("p.nsz", package({{nca.id + ".ncz", solid_ncz(nca, sections)}}));
  const Bytes expected = package({{nca.id + ".nca", nca.data}});
  for (std::size_t length = 240; length <= 256; ++length) {
    SCOPED_TRACE(length);
    fs::remove_all(out);
    const std::string name = std::string(length - 4, 'd') + ".nsp";
    const std::string stamp = name + ".source";
    auto dest = convert(src, name);
    if (stamp.size() <= 255) {
      ASSERT_TRUE(dest.has_value()) << dest.error();
      EXPECT_EQ(read_file(out / name), expected);
      EXPECT_TRUE(fs::is_regular_file(out / stamp));
    } else {
      ASSERT_FALSE(dest.has_value());
      const std::string too_long = length > 255 ? name : stamp;
      EXPECT_EQ(dest.error(), too_long + ": File name too long (os error 36)");
      EXPECT_TRUE(calls.done.empty()) << "it converted before failing";
      if (length <= 255) {
        EXPECT_FALSE(fs::exists(out / name));
      }
    }
    EXPECT_FALSE(has_part());
  }
}

// A destination that an earlier launcher left short yet stamped is converted again, not taken for
// done.
TEST_F(ConvertTest, AShortStampedDestinationIsConvertedAgain) {
  const std::vector<Section> sections = {{0x4000, 0x30000, 3}};
  Nca nca = make_nca(sections);
  fs::path src = dir.write("t.nsz", package({{nca.id + ".ncz", solid_ncz(nca, sections)}}));
  const Bytes expected = package({{nca.id + ".nca", nca.data}});
  ASSERT_TRUE(convert(src, "t.nsp").has_value());
  fs::resize_file(out / "t.nsp", expected.size() - 4096);
  auto again = convert(src, "t.nsp");
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_FALSE(calls.done.empty());
  EXPECT_EQ(read_file(out / "t.nsp"), expected);
}

// A stamp that cannot be written (here a folder at its name) takes the converted output with it:
// the name holds a whole, stamped file or nothing.
TEST_F(ConvertTest, AStampThatCannotBeWrittenLeavesNoOutput) {
  const std::vector<Section> sections = {{0x4000, 0x2000, 3}};
  Nca nca = make_nca(sections);
  fs::path src = dir.write("s.nsz", package({{nca.id + ".ncz", solid_ncz(nca, sections)}}));
  fs::create_directories(out / "s.nsp.source");
  auto dest = convert(src, "s.nsp");
  ASSERT_FALSE(dest.has_value());
  EXPECT_EQ(dest.error(), "s.nsp.source: Is a directory (os error 21)");
  EXPECT_FALSE(calls.done.empty()) << "it failed before converting";
  EXPECT_FALSE(fs::exists(out / "s.nsp"));
  EXPECT_FALSE(has_part());
}

// While another writer holds the destination, a conversion fails at once with a clear text and
// touches none of its files.
TEST_F(ConvertTest, ADestinationAnotherWriterHoldsIsLeftAlone) {
  const std::vector<Section> sections = {{0x4000, 0x2000, 3}};
  Nca nca = make_nca(sections);
  fs::path src = dir.write("h.nsz", package({{nca.id + ".ncz", solid_ncz(nca, sections)}}));
  fs::create_directories(out);
  { std::ofstream(out / "h.nsp") << "older"; }
  auto held = base::OutputLock::acquire(out / "h.nsp");
  ASSERT_TRUE(held);
  auto refused = convert(src, "h.nsp");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "h.nsp is being written by another process");
  EXPECT_TRUE(calls.done.empty());
  EXPECT_EQ(read_file(out / "h.nsp").size(), 5u);
  EXPECT_FALSE(fs::exists(out / "h.nsp.source"));
  { auto gone = std::move(*held); }
  ASSERT_TRUE(convert(src, "h.nsp").has_value());
  EXPECT_EQ(read_file(out / "h.nsp"), package({{nca.id + ".nca", nca.data}}));
}

// When its own temporary is gone, replace_file leaves the target as it is.
TEST(ReplaceFile, WithoutItsTemporaryTheTargetStays) {
  TempDir dir;
  const fs::path target = dir.path() / "base.nsp";
  { std::ofstream(target) << "finished by another"; }
  auto r = nx::ncz::replace_file(dir.path() / ".qv-0000000000000000.part", target);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_file(target).size(), 19u);
}

// More NCZ entries than pieces can be in flight at once, with plain entries between them and one
// entry of several pieces: every entry comes out whole, in order, and checked.
TEST_F(ConvertTest, RestoresManyEntriesInOrder) {
  std::vector<std::pair<std::string, Bytes>> in, expected;
  for (std::uint32_t i = 0; i < 12; ++i) {
    const std::vector<Section> sections = {
        {0x4000, i == 5 ? 0x700000 : 0x1000 + 0x321 * i, 3, std::uint8_t(i), 0x40}};
    Nca nca = make_nca(sections, 100 + i);
    in.push_back({nca.id + ".ncz", solid_ncz(nca, sections)});
    expected.push_back({nca.id + ".nca", nca.data});
    Bytes plain(0x3000 + i, std::byte(i));
    in.push_back({"p" + std::to_string(i) + ".bin", plain});
    expected.push_back({"p" + std::to_string(i) + ".bin", plain});
  }
  fs::path src = dir.write("many.nsz", package(in));
  auto dest = convert(src, "many.nsp");
  ASSERT_TRUE(dest.has_value()) << dest.error();
  EXPECT_TRUE(read_file(*dest) == package(expected));
  EXPECT_EQ(calls.done.back(), fs::file_size(*dest));
}

// The hashing of an entry may still run while later entries are read: a failure found later in
// the package never hides an earlier entry's failed check, whichever stage finds its own first.
TEST_F(ConvertTest, ReportsTheFirstFailureInOutputOrder) {
  const std::vector<Section> big = {{0x4000, 0xC00000, 3}};
  Nca first = make_nca(big, 1);
  const std::string other = "0123456789abcdef0123456789abcdef";
  const std::vector<Section> small = {{0x4000, 0x20000, 3}};
  Nca second = make_nca(small, 2);
  Bytes cut = solid_ncz(second, small);
  cut.resize(cut.size() - 40);
  fs::path src = dir.write(
      "o.nsz", package({{other + ".ncz", solid_ncz(first, big)}, {second.id + ".ncz", cut}}));
  auto r = convert(src, "o.nsp");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "nca hash verification failed for " + other + ".nca: expected " + other +
                           "..., got " + first.id + "...");
  EXPECT_FALSE(has_part());

  // With the first entry sound, the cut body is what fails.
  fs::path sound = dir.write(
      "s.nsz", package({{first.id + ".ncz", solid_ncz(first, big)}, {second.id + ".ncz", cut}}));
  auto cut_short = convert(sound, "o.nsp");
  ASSERT_FALSE(cut_short.has_value());
  EXPECT_EQ(cut_short.error(), "NCZ: compressed body ended before the last section");
  EXPECT_FALSE(has_part());
  EXPECT_FALSE(fs::exists(out / "o.nsp"));
}

TEST_F(ConvertTest, PlacesPlainPackagesByLinkAndLeavesEqualSizesAlone) {
  fs::path src = dir.write("game.nsp", Bytes(100, std::byte{1}));
  auto placed = convert(src, "game.nsp");
  ASSERT_TRUE(placed.has_value()) << placed.error();
  struct stat a {
  }, b{};
  ::stat(src.c_str(), &a);
  ::stat(placed->c_str(), &b);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_TRUE(calls.done.empty());
  EXPECT_TRUE(calls.lines.empty());
  EXPECT_FALSE(fs::exists(out / "game.nsp.source"));

  // An existing destination of the same size stays, even with other contents.
  fs::path other = dir.write("x", Bytes(100, std::byte{2}));
  fs::remove(out / "game.nsp");
  fs::copy_file(other, out / "game.nsp");
  ASSERT_TRUE(convert(src, "game.nsp").has_value());
  EXPECT_EQ(read_file(out / "game.nsp")[0], std::byte{2});
  // Another size: replaced by a link to the source. A name without extension is placed too.
  fs::path longer = dir.write("x.xci", Bytes(101, std::byte{3}));
  ASSERT_TRUE(convert(longer, "game.nsp").has_value());
  EXPECT_EQ(read_file(out / "game.nsp").size(), 101u);
  fs::path bare = dir.write(".nsz", Bytes(5, std::byte{4}));  // a leading dot is no extension
  ASSERT_TRUE(convert(bare, "dot.nsp").has_value());
  EXPECT_EQ(read_file(out / "dot.nsp").size(), 5u);
}

TEST_F(ConvertTest, RefusesNulPathsAndFifosWithBareOrIoTexts) {
  auto nul = convert(std::string("a\0b.nsz", 7), "x.nsp");
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error(), "file name contained an unexpected NUL byte");
  fs::path fifo = dir.path() / "pipe.nsz";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto f = convert(fifo, "p.nsp");
  ASSERT_FALSE(f.has_value());
  EXPECT_EQ(f.error(), "i/o error: not a regular file");
  fs::path in_the_way = dir.write("file", Bytes(1));
  nx::ncz::Progress none;
  std::atomic<bool> c{false};
  auto blocked = nx::ncz::convert_to_nsp(fifo, in_the_way / "sub", "p.nsp", none, c);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");
}

TEST(ConvertPaths, StampNames) {
  EXPECT_EQ(nx::ncz::stamp_path("/a/x.nsp"), fs::path("/a/x.nsp.source"));
  EXPECT_EQ(nx::ncz::stamp_path("/a/x"), fs::path("/a/x.nsp.source"));
  EXPECT_EQ(nx::ncz::stamp_path("/a/x.y.z"), fs::path("/a/x.y.nsp.source"));
}

TEST(ConvertSweep, TruncatedOrCorruptedHeadersEndInErrorValues) {
  const std::vector<Section> sections = {{0x4000, 0x2000, 3}, {0x7000, 0x1000, 0}};
  Nca nca = make_nca(sections);
  Bytes pkg = package({{nca.id + ".ncz", solid_ncz(nca, sections)}});
  TempDir dir;
  std::atomic<bool> cancel{false};
  // A corrupted offset can declare a gap of exabytes of zeros: like a user would, the sweep
  // cancels any run that goes past 64 MiB, which the gap filling must notice.
  nx::ncz::Progress progress = [&](std::uint64_t done, std::uint64_t, std::string_view) {
    if (done > (64u << 20)) cancel = true;
  };
  // Every header byte of the PFS0 and of the NCZ table, and the start of the body: flipped, and
  // the file cut there. Each run must end with a result (any), never a crash or a hang.
  const std::size_t ncz_start = pkg.size() - solid_ncz(nca, sections).size();
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < ncz_start; ++i)
    positions.push_back(i);
  for (std::size_t i = ncz_start + 0x4000; i < ncz_start + 0x4000 + 0x10 + 128 + 64; ++i) {
    positions.push_back(i);
  }
  int failures = 0;
  for (std::size_t at : positions) {
    for (int variant = 0; variant < 2; ++variant) {
      Bytes b = pkg;
      if (variant == 0) {
        b[at] ^= std::byte{0xFF};
      } else {
        b.resize(at);
      }
      fs::path src = dir.write("s.nsz", b);
      cancel = false;
      auto r = nx::ncz::convert_to_nsp(src, dir.path() / "o", "s.nsp", progress, cancel);
      if (!r) ++failures;
      std::error_code ec;
      fs::remove(dir.path() / "o" / "s.nsp.source", ec);
      EXPECT_FALSE(fs::exists(dir.path() / "o" / "s.nsp.part"));
    }
  }
  EXPECT_GT(failures, int(positions.size()));
}

}  // namespace
