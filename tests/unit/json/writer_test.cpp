#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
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

// Texts whose quoting is checked against nlohmann's writer, which replaces bad UTF-8 with U+FFFD
// and, asked for ASCII, escapes every other character as \uxxxx.
const std::string kQuotingCases[] = {
    "plain",
    "a\"b\\c/",
    std::string("\b\t\n\f\r\x00\x01\x0b\x1f", 9),
    "\x7f \xC2\x80 \xC3\xA8 \xE2\x82\xAC \xEF\xBF\xBF",
    "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
    // Stray, truncated, overlong and surrogate sequences.
    "a\xFF"
    "b",
    "\xC3",
    "\xE2\x82 x",
    "\xE0\x80\x80",
    "\xED\xA0\x80",
    "\xF0\x9F\x98",
    "\xF4\x90\x80\x80",
    "\x80\x80",
};

TEST(Quote, MatchesAnIndependentWriterInBothCharsets) {
  using Oracle = nlohmann::json;
  constexpr auto replace = Oracle::error_handler_t::replace;
  for (const std::string& text : kQuotingCases) {
    EXPECT_EQ(json::quote(text), Oracle(text).dump(-1, ' ', false, replace)) << text;
    EXPECT_EQ(json::quote(text, json::Charset::Ascii), Oracle(text).dump(-1, ' ', true, replace))
        << text;
  }
}

TEST(Quote, AsciiEscapesEverythingAboveTilde) {
  const std::pair<std::string, std::string> cases[] = {
      {"a~\x7f", R"("a~\u007f")"},
      {"caff\xC3\xA8 \xE2\x82\xAC", R"("caff\u00e8 \u20ac")"},
      {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
      {"\n\"\x01", R"("\n\"\u0001")"},
      {"a\xFF", R"("a\ufffd")"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(json::quote(in, json::Charset::Ascii), out);
    auto back = json::parse(out);
    ASSERT_TRUE(back.has_value()) << out;
    EXPECT_EQ(back->text, in.find('\xFF') == std::string::npos ? in : "a\xEF\xBF\xBD");
  }
}

TEST(Writer, RealsAreShortestAndNonFiniteIsNull) {
  json::Writer w(json::Style::Compact);
  w.begin_array();
  for (double d : {0.25, -0.0, 100.0, 1e21, 0.1 + 0.2, std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), std::nan("")}) {
    w.real(d);
  }
  w.end_array();
  EXPECT_EQ(w.text(), "[0.25,-0,100,1e+21,0.30000000000000004,null,null,null]");
}

TEST(Writer, AsciiCharsetAppliesToKeysAndStrings) {
  json::Writer w(json::Style::Compact, json::Charset::Ascii);
  w.begin_object();
  w.key("cl\xC3\xA9");
  w.string("\xE2\x82\xAC");
  w.end_object();
  EXPECT_EQ(w.text(), R"({"cl\u00e9":"\u20ac"})");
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
