#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nx/firmware.hpp"

namespace {

using nx::firmware::parse_key_line;

struct EntryCase {
  std::string line;
  std::uint64_t number;
  std::optional<std::string> name;  // none: a blank or comment line
  std::vector<std::uint8_t> value;
};

TEST(ParseKeyLine, ReadsEntriesAndSkipsBlankAndCommentLines) {
  const EntryCase cases[] = {
      {"header_key = 00ff", 1, "header_key", {0x00, 0xff}},
      {"\ufeff\ufeffheader_key = 0a", 1, "header_key", {0x0a}},
      {"\ufeffheader_key = 0a", 2, "\ufeffheader_key", {0x0a}},  // a mark stays on later lines
      {"a = 1234 ; comment", 3, "a", {0x12, 0x34}},
      {"a=12 # comment = with equals", 3, "a", {0x12}},
      {"a=AbCd", 3, "a", {0xab, 0xcd}},
      {"\u00a0\u3000Header_Key\u3000=\u00a0ABCD\u2003", 5, "Header_Key", {0xab, 0xcd}},
      {" \t key with space = 01 \r", 5, "key with space", {0x01}},
      {"; only a comment = 00", 4, std::nullopt, {}},
      {"# hash comment", 4, std::nullopt, {}},
      {"", 4, std::nullopt, {}},
      {" \t\u00a0\u3000 ", 4, std::nullopt, {}},
      {"\ufeff", 1, std::nullopt, {}},
      {"   ;", 9, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto result = parse_key_line(c.line, c.number);
    ASSERT_TRUE(result.has_value()) << c.line << ": " << result.error().text();
    if (!c.name) {
      EXPECT_FALSE(result->has_value()) << c.line;
      continue;
    }
    ASSERT_TRUE(result->has_value()) << c.line;
    EXPECT_EQ((*result)->name, *c.name);
    EXPECT_EQ((*result)->value, c.value) << c.line;
  }
}

TEST(ParseKeyLine, ReportsTheFirstFaultWithItsLineNumber) {
  struct Case {
    std::string line;
    std::uint64_t number;
    std::string message;
  };
  const Case cases[] = {
      {"header_key 00", 3, "missing '=' separator"},
      {"header_key ; = 00", 3, "missing '=' separator"},  // the comment is cut first
      {"= 00", 7, "empty key name"},
      {" \u3000 = 001", 7, "empty key name"},  // the empty name is reported before the odd value
      {"a =", 12, "key value must be non-empty hex with an even number of digits"},
      {"a = ;00", 12, "key value must be non-empty hex with an even number of digits"},
      {"a = 001", 12, "key value must be non-empty hex with an even number of digits"},
      {"a = \u00fc1", 12, "key value must be non-empty hex with an even number of digits"},
      {"a = 0g", 1, "key value is not valid hex"},
      {"a = \u00fc\u00fc", 1, "key value is not valid hex"},
      {"a = 01 = 2", 2, "key value is not valid hex"},
      {"a = 0 12", 2, "key value is not valid hex"},
      {"a = 01 = 02", 2, "key value must be non-empty hex with an even number of digits"},
      {"a = +1", 2, "key value is not valid hex"},
      {"master_key_\xff = 0\xff", 18446744073709551615u, "key value is not valid hex"},
  };
  for (const auto& c : cases) {
    auto result = parse_key_line(c.line, c.number);
    ASSERT_FALSE(result.has_value()) << c.line;
    EXPECT_TRUE(result.error().is<nx::NxError::KeyFile>());
    EXPECT_EQ(result.error().text(),
              "key file parse error at line " + std::to_string(c.number) + ": " + c.message);
  }
}

TEST(ParseKeyLine, MixedCaseHexGivesTheSameBytes) {
  auto lower = parse_key_line("k = abcdef0123456789", 1);
  auto mixed = parse_key_line("k = AbCdEf0123456789", 1);
  ASSERT_TRUE(lower && *lower && mixed && *mixed);
  EXPECT_EQ((*lower)->value, (*mixed)->value);
}

}  // namespace
