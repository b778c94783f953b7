#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/escape.hpp"
#include "json/parser.hpp"

namespace {

TEST(Quote, EscapesOnlyQuoteBackslashAndControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"/ \x7f \x20", "\"/ \x7f  \""},
      {"caff\xC3\xA8 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caff\xC3\xA8 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      // Bytes that are not UTF-8 become U+FFFD, so the output is always valid JSON.
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(json::quote(in), out);
    if (in.find('\xFF') == std::string::npos) {
      auto back = json::parse(out);
      ASSERT_TRUE(back.has_value()) << out;
      EXPECT_EQ(back->text, in);
    }
  }
}

// Writes {"a": 1, "list": [...], "empty": [], "obj": {"x": [{}], "y": "s"}, "none": {}}.
std::string sample(json::Style style) {
  json::Writer w(style);
  w.begin_object();
  w.key("a");
  w.number(1u);
  w.key("list");
  w.begin_array();
  w.string("p");
  w.number(-2);
  w.boolean(false);
  w.null();
  w.end_array();
  w.key("empty");
  w.begin_array();
  w.end_array();
  w.key("obj");
  w.begin_object();
  w.key("x");
  w.begin_array();
  w.begin_object();
  w.end_object();
  w.end_array();
  w.key("y");
  w.string("s");
  w.end_object();
  w.key("none");
  w.begin_object();
  w.end_object();
  w.end_object();
  return w.take();
}

TEST(Writer, CompactHasNoWhiteSpace) {
  EXPECT_EQ(sample(json::Style::Compact),
            R"({"a":1,"list":["p",-2,false,null],"empty":[],"obj":{"x":[{}],"y":"s"},"none":{}})");
}

TEST(Writer, PrettyIndentsTwoSpacesAndEndsWithoutLineFeed) {
  EXPECT_EQ(sample(json::Style::Pretty),
            "{\n"
            "  \"a\": 1,\n"
            "  \"list\": [\n"
            "    \"p\",\n"
            "    -2,\n"
            "    false,\n"
            "    null\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"obj\": {\n"
            "    \"x\": [\n"
            "      {}\n"
            "    ],\n"
            "    \"y\": \"s\"\n"
            "  },\n"
            "  \"none\": {}\n"
            "}");
}

TEST(Writer, DumpWritesAParsedValueBackInEitherStyle) {
  const std::string compact = R"({"k":[1.5e3,-0,"\u0001"],"k":{"z":true},"e":{}})";
  auto v = json::parse(compact);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(json::dump(*v, json::Style::Compact), compact);
  auto pretty = json::dump(*v, json::Style::Pretty);
  auto again = json::parse(pretty);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(json::dump(*again, json::Style::Compact), compact);
}

TEST(Writer, ScalarAtTopLevel) {
  json::Writer w(json::Style::Pretty);
  w.string("x");
  EXPECT_EQ(w.text(), "\"x\"");
}

}  // namespace
