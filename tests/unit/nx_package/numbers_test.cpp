#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "nx/package.hpp"

namespace {

struct DecimalCase {
  std::string text;
  std::optional<std::uint32_t> value;  // none: the invalid-decimal error
};

TEST(ParseDecimalU32, AcceptsTrimmedDigitsWithOptionalPlus) {
  const DecimalCase cases[] = {
      {"0", 0},
      {" 42 ", 42},
      {"+7", 7},
      {"\t4294967295\n", 4294967295u},
      {"\u00a012\u3000", 12},  // Unicode white space around the digits
      {"007", 7},
      {"4294967296", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {" 4 2", std::nullopt},
      {"0x10", std::nullopt},
      {"++1", std::nullopt},
      {"\uff11", std::nullopt},  // a full-width digit is not an ASCII digit
  };
  for (const auto& c : cases) {
    auto result = nx::package::parse_decimal_u32(c.text);
    if (c.value) {
      ASSERT_TRUE(result.has_value()) << "'" << c.text << "': " << result.error().text();
      EXPECT_EQ(*result, *c.value) << c.text;
    } else {
      ASSERT_FALSE(result.has_value()) << "'" << c.text << "' gave " << *result;
      EXPECT_TRUE(result.error().is<nx::NxError::Invalid>());
      // The message quotes the text exactly as it was given, before trimming.
      EXPECT_EQ(result.error().text(), "invalid decimal u32 '" + c.text + "'");
    }
  }
}

}  // namespace
