#include "base/numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

TEST(ParseHexU64, TakesEitherCaseAndRefusesOverflow) {
  EXPECT_EQ(base::text::parse_hex_u64("0100152000022000"), 0x0100152000022000u);
  EXPECT_EQ(base::text::parse_hex_u64("+aBcD"), 0xABCDu);
  EXPECT_EQ(base::text::parse_hex_u64("ffffffffffffffff"), UINT64_MAX);
  EXPECT_EQ(base::text::parse_hex_u64("10000000000000000"), std::nullopt);
  EXPECT_EQ(base::text::parse_hex_u64("0X10"), std::nullopt);
  EXPECT_EQ(base::text::parse_hex_u64(""), std::nullopt);
  EXPECT_EQ(base::text::parse_hex_u64("+"), std::nullopt);
  EXPECT_EQ(base::text::parse_hex_u64("g"), std::nullopt);
}

TEST(ParseDecimalU64, TakesTrimmedDigitsThatFit64Bits) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {
      {" 16384 kB", std::nullopt},
      {"\t16384\n", 16384},
      {"+18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(base::text::parse_decimal_u64(c.text), c.value) << c.text;
}

}  // namespace
