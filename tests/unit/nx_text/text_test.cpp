#include <gtest/gtest.h>
#include <locale.h>

#include <cerrno>
#include <string>

#include "nx/io_error.hpp"
#include "nx/utf8.hpp"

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
    EXPECT_EQ(nx::lossy_utf8(c.input), c.expected) << "input bytes: " << c.input.size();
    EXPECT_EQ(nx::is_valid_utf8(c.input), c.input == c.expected);
  }
}

TEST(OsErrorText, IsEnglishWithTheNumberWhateverTheLocale) {
  // The process locale must not leak into error texts; the set-up script installs Italian, whose
  // libc messages would read "File o directory non esistente".
  ASSERT_NE(setlocale(LC_ALL, "it_IT.UTF-8"), nullptr) << "the it_IT.UTF-8 locale is not installed";
  EXPECT_EQ(nx::os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(nx::IoError::from_errno(ENOTDIR).text(), "Not a directory (os error 20)");
  setlocale(LC_ALL, "C");
  EXPECT_EQ(nx::IoError::unexpected_eof().text(), "failed to fill whole buffer");
}

}  // namespace
