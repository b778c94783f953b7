#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LossyCase {
  std::string input;
  std::string expected;
};

TEST(LossyUtf8, ReplacesEachMaximalIllFormedSubpartOnce) {
  const std::string r = "\xEF\xBF\xBD";
  const LossyCase cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},  // a four-byte character
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC0\xAF", r + r},  // overlong lead byte: each byte on its own
      {"\xE2\x82", r},      // truncated three-byte sequence: one subpart
      {"\xE2\x82"
       "x",
       r + "x"},
      {"\xED\xA0\x80", r + r + r},          // an encoded surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF0\x9F\x8E", r},                  // cut before its last byte
      {"\x80\x80", r + r},                  // lone continuation bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::lossy_utf8(c.input), c.expected) << "input bytes: " << c.input.size();
    EXPECT_EQ(base::is_valid_utf8(c.input), c.input == c.expected);
  }
}

struct DecodeCase {
  std::string input;
  std::size_t length;   // 0: ill-formed
  char32_t code_point;  // for a well-formed sequence
  std::size_t subpart;  // for an ill-formed one
};

TEST(DecodeUtf8, ReadsOneSequenceOrTheIllFormedSubpartAtTheFront) {
  const DecodeCase cases[] = {
      {"a", 1, U'a', 0},
      {std::string("\0", 1), 1, 0, 0},
      {"\xC3\xA9x", 2, 0xE9, 0},
      {"\xE2\x80\xA8", 3, 0x2028, 0},
      {"\xF0\x9F\x8E\xAE", 4, 0x1F3AE, 0},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF, 0},
      {"\xC0\xAF", 0, 0, 1},          // overlong two-byte form
      {"\xE0\x80\xA0", 0, 0, 1},      // overlong three-byte form of a space
      {"\xED\xA0\x80", 0, 0, 1},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0, 1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0, 1},  // no lead byte at all
      {"\x80", 0, 0, 1},              // a lone continuation byte
      {"\xE2\x82", 0, 0, 2},          // cut short: the two bytes are one subpart
      {"\xF0\x9F\x8E", 0, 0, 3},
      {"\xE2\x82x", 0, 0, 2},
  };
  for (const auto& c : cases) {
    const base::Utf8Sequence seq = base::decode_utf8(c.input);
    EXPECT_EQ(seq.length, c.length) << "input bytes: " << c.input.size();
    if (c.length != 0) {
      EXPECT_EQ(seq.code_point, c.code_point) << "input bytes: " << c.input.size();
    } else {
      EXPECT_EQ(seq.subpart, c.subpart) << "input bytes: " << c.input.size();
    }
  }
}

TEST(AppendUtf8, WritesWhatTheDecoderReadsBack) {
  for (char32_t c : {U'\0', U'a', char32_t(0x7F), char32_t(0x80), char32_t(0x7FF), char32_t(0x800),
                     char32_t(0xFFFD), char32_t(0x10000), char32_t(0x10FFFF)}) {
    std::string out = "<";
    base::append_utf8(out, c);
    const base::Utf8Sequence seq = base::decode_utf8(std::string_view(out).substr(1));
    EXPECT_EQ(seq.length, out.size() - 1);
    EXPECT_EQ(seq.code_point, c);
  }
}

}  // namespace
