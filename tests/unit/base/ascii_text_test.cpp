#include "base/ascii_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AsciiText, LowerCasesOnlyAToZ) {
  EXPECT_EQ(base::text::ascii_lower("LOCATION: Ünï.NCA"), "location: Ünï.nca");
  EXPECT_EQ(base::text::ascii_lower('I'), 'i');
  EXPECT_EQ(base::text::ascii_lower('@'), '@');
  EXPECT_EQ(base::text::ascii_lower('['), '[');
}

TEST(AsciiText, PrefixAndSuffixIgnoreTheCaseOfTheText) {
  struct Case {
    std::string text;
    std::string lower;
    bool starts;
    bool ends;
  };
  const Case cases[] = {
      {"Location: x", "location:", true, false},
      {"LOCATION:", "location:", true, true},
      {"locatio", "location:", false, false},
      {"Base.NCA", ".nca", false, true},
      {"nca", ".nca", false, false},
      {"HTTP/1.1 200", "http/", true, false},
      {"any", "", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::text::starts_with_ascii_ci(c.text, c.lower), c.starts) << c.text;
    EXPECT_EQ(base::text::ends_with_ascii_ci(c.text, c.lower), c.ends) << c.text;
  }
}

}  // namespace
