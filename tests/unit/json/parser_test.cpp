#include "json/parser.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/events.hpp"

namespace {

// Writes down every piece a reader hands over, with where it starts.
class Recorder final : public json::Handler {
 public:
  std::string seen;

  void null_value(json::Position at) override { add("null", at); }
  void boolean(bool value, json::Position at) override { add(value ? "true" : "false", at); }
  void number(std::string_view lexeme, json::Position at) override {
    add("number " + std::string(lexeme), at);
  }
  void string(std::string&& value, json::Position at) override { add("string " + value, at); }
  void begin_array(json::Position at) override { add("[", at); }
  void end_array() override { seen += "] "; }
  void begin_object(json::Position at) override { add("{", at); }
  void key(std::string&& name, json::Position at) override { add("key " + name, at); }
  void end_object() override { seen += "} "; }

 private:
  void add(const std::string& piece, json::Position at) {
    seen += piece + "@" + std::to_string(at.line) + ":" + std::to_string(at.column) + " ";
  }
};

struct SyntaxCase {
  std::string text;
  std::string error;  // the full error text, position included
};

class ParserSyntaxError : public testing::TestWithParam<SyntaxCase> {};

TEST_P(ParserSyntaxError, NamesTheFaultAndWhereItIs) {
  auto v = json::parse(GetParam().text);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().text(), GetParam().error);
}

// The reader that hands over pieces refuses the same texts with the same errors.
TEST_P(ParserSyntaxError, EventsStopAtTheSameFault) {
  Recorder recorder;
  auto read = json::read_events(GetParam().text, recorder);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().text(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParserSyntaxError,
    testing::Values(
        SyntaxCase{"", "EOF while parsing a value at line 1 column 1"},
        SyntaxCase{"  \n \t", "EOF while parsing a value at line 2 column 3"},
        SyntaxCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        SyntaxCase{"{\n  \"a\": tru\n}", "expected ident at line 2 column 11"},
        SyntaxCase{"{\"a\": 1,}", "trailing comma at line 1 column 9"},
        SyntaxCase{"[1,]", "trailing comma at line 1 column 4"},
        SyntaxCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        SyntaxCase{"{a: 1}", "key must be a string at line 1 column 2"},
        SyntaxCase{"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
        SyntaxCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        SyntaxCase{"{\"a\": [1,\n2", "EOF while parsing a list at line 2 column 2"},
        SyntaxCase{"{\"a\": 1", "EOF while parsing an object at line 1 column 8"},
        SyntaxCase{"\"abc", "EOF while parsing a string at line 1 column 5"},
        SyntaxCase{"01", "invalid number at line 1 column 2"},
        SyntaxCase{"-", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"1.", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"1.e5", "invalid number at line 1 column 3"},
        SyntaxCase{"1e+", "EOF while parsing a value at line 1 column 4"},
        SyntaxCase{"\"a\tb\"",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                   "column 3"},
        SyntaxCase{"\"\\x\"", "invalid escape at line 1 column 3"},
        SyntaxCase{"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        SyntaxCase{"\"\xC3\x28\"", "invalid UTF-8 in string at line 1 column 2"},
        SyntaxCase{"\"\xED\xA0\x80\"", "invalid UTF-8 in string at line 1 column 2"},
        SyntaxCase{"{} {}", "trailing characters at line 1 column 4"},
        SyntaxCase{"{}\n\n  x", "trailing characters at line 3 column 3"}));

TEST(Parser, LoneSurrogateEscapesAreErrors) {
  for (const char* text : {R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")", R"("x\ud83d y")"}) {
    auto v = json::parse(text);
    ASSERT_FALSE(v.has_value()) << text;
    EXPECT_EQ(v.error().message, "lone surrogate in hex escape") << text;
  }
  auto at = json::parse("[\"ab\\udc00\"]");
  ASSERT_FALSE(at.has_value());
  EXPECT_EQ(at.error().position, (json::Position{1, 5}));
}

TEST(Parser, DecodesEscapesAndKeepsUtf8) {
  auto v = json::parse(R"("q\" b\\ s\/ \b\f\n\r\t \u00e9 \ud83d\ude00 \u0000 é")");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_EQ(v->text, std::string("q\" b\\ s/ \b\f\n\r\t \xC3\xA9 \xF0\x9F\x98\x80 ") +
                         std::string(1, '\0') + " \xC3\xA9");
}

TEST(Parser, KeepsRepeatedKeysMemberOrderAndPositions) {
  auto v = json::parse("{\n  \"b\": 1,\n  \"a\": [true, null],\n  \"b\": 2\n}");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  ASSERT_EQ(v->kind, json::Value::Kind::Object);
  ASSERT_EQ(v->members.size(), 3u);
  EXPECT_EQ(v->members[0].key, "b");
  EXPECT_EQ(v->members[1].key, "a");
  EXPECT_EQ(v->members[2].key, "b");
  EXPECT_EQ(v->members[2].value.text, "2");
  EXPECT_EQ(v->members[2].key_position, (json::Position{4, 3}));
  EXPECT_EQ(v->members[1].value.position, (json::Position{3, 8}));
  EXPECT_EQ(v->members[1].value.items[1].position, (json::Position{3, 15}));
  EXPECT_EQ(v->find("b")->text, "1");
  EXPECT_EQ(v->find("c"), nullptr);
}

TEST(Parser, KeepsNumberLexemesAsWritten) {
  auto v = json::parse("[0, -0, 80.0, 8e1, 1E-2, 18446744073709551616, -12]");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  std::vector<std::string> lexemes;
  for (const auto& item : v->items)
    lexemes.push_back(item.text);
  EXPECT_EQ(lexemes, (std::vector<std::string>{"0", "-0", "80.0", "8e1", "1E-2",
                                               "18446744073709551616", "-12"}));
}

TEST(Parser, PrefixStopsAfterTheFirstValue) {
  const std::string text = "  {\"a\": {}} trailing";
  auto p = json::parse_prefix(text);
  ASSERT_TRUE(p.has_value()) << p.error().text();
  EXPECT_EQ(p->end, 11u);
  EXPECT_EQ(p->value.members.at(0).key, "a");
  EXPECT_TRUE(json::expect_only_whitespace(" \t\r\n", 0).has_value());
}

TEST(Parser, EventsComeInTextOrderWithTheirPositions) {
  const std::string text = "{\"a\": [1, \"x\\n\", null, true],\n \"b\": {}, \"a\": -0.5e1} ";
  Recorder recorder;
  auto read = json::read_events(text, recorder);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(recorder.seen,
            "{@1:1 key a@1:2 [@1:7 number 1@1:8 string x\n@1:11 null@1:18 true@1:24 ] "
            "key b@2:2 {@2:7 } key a@2:11 number -0.5e1@2:16 } ");

  Recorder prefix;
  auto end = json::read_prefix_events("  [] tail", prefix);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, 4u);
  EXPECT_EQ(prefix.seen, "[@1:3 ] ");
}

TEST(Parser, RefusesNestingDeeperThan128) {
  const std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(json::parse(ok).has_value());
  const std::string deep = std::string(100000, '[');
  auto v = json::parse(deep);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().text(), "recursion limit exceeded at line 1 column 129");
}

}  // namespace
