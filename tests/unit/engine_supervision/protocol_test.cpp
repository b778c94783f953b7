#include "engine/detail/protocol.hpp"

#include <gtest/gtest.h>

namespace {

TEST(StructuredLine, OnlyTheMarkerAndOneJsonValueCount) {
  struct Case {
    std::string line;
    std::optional<std::string> relayed;  // nullopt: an ordinary line
  };
  const Case cases[] = {
      {R"(QV> {"t":"hello"})", R"({"t":"hello"})"},
      {"QV> 42", "42"},
      {"QV> \t [1, \"x\", null, true]  \t", R"([1,"x",null,true])"},
      {R"(QV> {"b":1,"a":{"d":[],"c":2}})", R"({"a":{"c":2,"d":[]},"b":1})"},
      {R"(QV> {"k":1,"j":0,"k":2})", R"({"j":0,"k":2})"},
      {R"(QV> {"fps":59.9,"n":-0,"e":1E2})", R"({"e":1E2,"fps":59.9,"n":-0})"},
      {R"(QV>{"t":1})", std::nullopt},
      {"QV> not json", std::nullopt},
      {R"(QV> {"t":1} trailing)", std::nullopt},
      {R"(QV> {"t":1}{"t":2})", std::nullopt},
      {"QV> ", std::nullopt},
      {"QV>", std::nullopt},
      {R"( QV> {"t":1})", std::nullopt},
      {R"(qv> {"t":1})", std::nullopt},
      {"QV> {\"t\":1}\r", std::nullopt},
      {"plain line", std::nullopt},
  };
  for (const Case& c : cases) {
    auto value = engine::parse_structured_line(c.line);
    ASSERT_EQ(value.has_value(), c.relayed.has_value()) << c.line;
    if (value) {
      EXPECT_EQ(engine::relay_json(*value), *c.relayed) << c.line;
    }
  }
}

TEST(StructuredLine, NestingBeyondTheReadersBoundIsAnOrdinaryLine) {
  const std::string deep = "QV> " + std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(engine::parse_structured_line(deep).has_value());
  const std::string shallow = "QV> " + std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(engine::parse_structured_line(shallow).has_value());
}

}  // namespace
