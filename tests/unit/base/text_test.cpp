#include "base/text.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <locale.h>

#include <memory>
#include <string>

#include "base/utf8.hpp"

namespace {

TEST(TrimUnicodeSpace, RemovesWhiteSpaceCharactersAtBothEndsOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {" \t a b \r\n", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},                  // NBSP, ideographic space
      {"\xE2\x80\x8A\xE2\x80\xA8x\xE2\x81\x9F", "x"},  // hair space, line separator, U+205F
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},              // a zero-width space is no white space
      {"\xC2x", "\xC2x"},                              // a stray byte stays
      {"\xE0\x80\xA0x\xE0\x82\xA0", "\xE0\x80\xA0x\xE0\x82\xA0"},  // overlong forms stay
      {"   ", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(base::text::trim_unicode_space(c.in), c.out) << c.in;
}

std::string glib_lower(std::string_view text) {
  std::unique_ptr<gchar, decltype(&g_free)> down(
      g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), g_free);
  return down.get();
}

// The launcher lower-cases as GLib does, without GLib: every code point alone, and the capital
// sigma before every code point (its form depends on what follows).
TEST(UnicodeLower, AgreesWithGlibOnEveryCodePoint) {
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  int differences = 0;
  // From U+0001: GLib answers a C string, which ends at a NUL.
  for (char32_t c = 1; c < 0x110000 && differences < 10; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string alone;
    base::append_utf8(alone, c);
    const std::string sigma_before = "\xCE\xA3" + alone;
    for (const std::string& text : {alone, sigma_before}) {
      if (base::text::unicode_lower(text) != glib_lower(text)) {
        ++differences;
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " in " << text.size()
                      << " bytes";
      }
    }
  }
  setlocale(LC_ALL, "C");
}

TEST(UnicodeLower, FullLowerCasingOfWholeNames) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Mario KART 8", "mario kart 8"},
      {"\xC3\x89"
       "clair",
       "\xC3\xA9"
       "clair"},                                // É
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},  // İ: i and a combining dot
      // ΟΔΥΣΣΕΥΣ: a sigma before a letter is σ, the last one ς; so is one before a space.
      {"\xCE\x9F\xCE\x94\xCE\xA5\xCE\xA3\xCE\xA3\xCE\x95\xCE\xA5\xCE\xA3",
       "\xCE\xBF\xCE\xB4\xCF\x85\xCF\x83\xCF\x83\xCE\xB5\xCF\x85\xCF\x82"},
      {"\xCE\xA3 1", "\xCF\x82 1"},
      {"\xE2\x84\xAA"
       "elvin",
       "kelvin"},                                                  // the Kelvin sign
      {"\xE2\x85\xA0 \xE2\x92\xB6", "\xE2\x85\xA0 \xE2\x92\xB6"},  // Ⅰ and Ⓐ are not letters
      {"bad\xFF"
       "B",
       "bad\xFF"
       "b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(base::text::unicode_lower(c.in), c.out) << c.in;
}

}  // namespace
