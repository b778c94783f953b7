#include "online/detail/version_token.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(VersionToken, FindsTheFirstThreePartNumberBetweenSeparators) {
  struct Case {
    std::string text;
    std::optional<std::string> token;
  };
  const Case cases[] = {
      {"Mario Kart 8 Deluxe 4.0.1", "4.0.1"},
      {"MK8D [3.0.4]", "3.0.4"},
      {"Mario Kart 8 Deluxe(4.0.1)", "4.0.1"},
      {"room 004.00.0001 then 4.0.1", "004.00.0001"},
      {"v4.0.1", std::nullopt},
      {"4.0", std::nullopt},
      {"4.0.1.2", std::nullopt},
      {"4..1", std::nullopt},
      {"4.0.1a", std::nullopt},
      {"", std::nullopt},
      // Separators are code points: no-break space, ideographic space, NEL, tab.
      {"MK8D\u00A04.0.1", "4.0.1"},
      {"MK8D\u30003.0.4\u3000x", "3.0.4"},
      {"a\u00854.0.1", "4.0.1"},
      {"a\t1.2.3", "1.2.3"},
      // U+00E0 and U+4E00 hold the bytes 0xA0 and 0x80 inside them: no cut there.
      {"\u00E04.0.1", std::nullopt},
      {"1.2.3\u4E00", std::nullopt},
      // Full-width digits are not ASCII digits.
      {"\uFF14.0.1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(online::version_token(c.text), c.token) << c.text;
  }
}

}  // namespace
