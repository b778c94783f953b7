#include "json/record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "from_nlohmann.hpp"

namespace sample {

enum class Color { Red, Green };

constexpr auto json_enum(json::Tag<Color>) {
  return json::enum_texts<Color>("Color", json::EnumText{"red", Color::Red},
                                 json::EnumText{"green", Color::Green});
}

struct Inner {
  std::uint16_t port = 7;
  bool on = true;
};

constexpr auto json_record(json::Tag<Inner>) {
  return json::record<Inner>("Inner", json::Missing::Default, json::Field{"port", &Inner::port},
                             json::Field{"on", &Inner::on});
}

struct Outer {
  std::uint32_t count = 1;
  std::string name = "n";
  Color color = Color::Green;
  std::vector<std::string> tags;
  Inner inner;
  std::optional<std::string> note;
};

constexpr auto json_record(json::Tag<Outer>) {
  return json::record<Outer>("Outer", json::Missing::Default, json::Field{"count", &Outer::count},
                             json::Field{"name", &Outer::name}, json::Field{"color", &Outer::color},
                             json::Field{"tags", &Outer::tags}, json::Field{"inner", &Outer::inner},
                             json::Field{"note", &Outer::note});
}

// A record whose fields are all required, as the prepared-content manifest is.
struct Strict {
  std::string a;
  std::uint32_t b = 0;
};

constexpr auto json_record(json::Tag<Strict>) {
  return json::record<Strict>("Strict", json::Missing::Fail, json::Field{"a", &Strict::a},
                              json::Field{"b", &Strict::b});
}

// An answer that is only written: signed and real numbers, and a note left out when empty.
struct Answer {
  std::optional<std::string> note;
  std::int32_t code = 0;
  std::optional<int> exit;
  double ratio = 0;
  std::optional<double> progress;
};

constexpr auto json_record(json::Tag<Answer>) {
  return json::record<Answer>(
      "Answer", json::Missing::Fail, json::Field{"note", &Answer::note, json::Empty::Omit},
      json::Field{"code", &Answer::code}, json::Field{"exit", &Answer::exit},
      json::Field{"ratio", &Answer::ratio}, json::Field{"progress", &Answer::progress});
}

}  // namespace sample

namespace {

template <class T>
std::expected<T, json::Error> read(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return std::unexpected(v.error());
  return json::from_value<T>(*v);
}

template <class T>
std::string error_of(std::string_view text) {
  auto r = read<T>(text);
  if (r) return "<read>";
  return r.error().text();
}

struct NumberCase {
  std::string text;
  std::optional<std::uint64_t> u32;  // nullopt: refused
  std::optional<std::uint64_t> u16;
};

TEST(Unsigned, AcceptsOnlyWholeNumbersThatFit) {
  const NumberCase cases[] = {
      {"0", 0, 0},
      {"-0", 0, 0},
      {"80", 80, 80},
      {"65535", 65535, 65535},
      {"65536", 65536, std::nullopt},
      {"4294967295", 4294967295u, std::nullopt},
      {"4294967296", std::nullopt, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"80.0", std::nullopt, std::nullopt},
      {"8e1", std::nullopt, std::nullopt},
      {"8E1", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"-0.0", std::nullopt, std::nullopt},
      {"\"80\"", std::nullopt, std::nullopt},
      {"true", std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = json::parse(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    auto a = json::from_value<std::uint32_t>(*v);
    auto b = json::from_value<std::uint16_t>(*v);
    EXPECT_EQ(a ? std::optional<std::uint64_t>(*a) : std::nullopt, c.u32) << c.text;
    EXPECT_EQ(b ? std::optional<std::uint64_t>(*b) : std::nullopt, c.u16) << c.text;
  }
}

TEST(TypeErrors, NameWhatWasFoundAndWhatWasExpected) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"count": 80.0})",
       "invalid type: floating point `80.0`, expected u32 at line 1 column 11"},
      {R"({"count": 8e1})", "invalid type: floating point `8e1`, expected u32 at line 1 column 11"},
      {R"({"count": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
      {R"({"count": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 11"},
      {R"({"count": "5"})", "invalid type: string \"5\", expected u32 at line 1 column 11"},
      {R"({"name": null})", "invalid type: null, expected a string at line 1 column 10"},
      {R"({"name": 5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
      {R"({"tags": null})", "invalid type: null, expected a sequence at line 1 column 10"},
      {R"({"tags": ["a", 1]})", "invalid type: integer `1`, expected a string at line 1 column 16"},
      {R"({"inner": null})", "invalid type: null, expected struct Inner at line 1 column 11"},
      {R"({"inner": "x"})",
       "invalid type: string \"x\", expected struct Inner at line 1 column 11"},
      {R"({"inner": {"on": 1}})",
       "invalid type: integer `1`, expected a boolean at line 1 column 18"},
      {R"({"inner": {"on": "true"}})",
       "invalid type: string \"true\", expected a boolean at line 1 column 18"},
      {R"({"inner": {"port": 65536}})",
       "invalid value: integer `65536`, expected u16 at line 1 column 20"},
      {"\n\n   \"x\"  ", "invalid type: string \"x\", expected struct Outer at line 3 column 4"},
      {R"({"inner": [1, 2, 3]})",
       "invalid length 3, expected struct Inner with at most 2 elements at line 1 column 18"},
      {R"({"color": "Red"})",
       "unknown variant `Red`, expected one of `red`, `green` at line 1 column 11"},
      {R"({"color": ""})",
       "unknown variant ``, expected one of `red`, `green` at line 1 column 11"},
      {R"({"color": 1})", "invalid type: integer `1`, expected enum Color at line 1 column 11"},
      {"null", "invalid type: null, expected struct Outer at line 1 column 1"},
      {"true", "invalid type: boolean `true`, expected struct Outer at line 1 column 1"},
      {R"({"inner": {}, "count": 1, "inner": {}})", "duplicate field `inner` at line 1 column 27"},
      {R"({"count": 1, "count": 1})", "duplicate field `count` at line 1 column 14"},
      {R"([1, "n", "red", [], [7, true], null, 5])",
       "invalid length 7, expected struct Outer with at most 6 elements at line 1 column 38"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(error_of<sample::Outer>(text), error) << text;
  }
}

TEST(Record, MissingFieldsKeepDefaultsAndUnknownKeysAreSkipped) {
  auto r = read<sample::Outer>(
      R"({"Count": 9, "count ": 9, "extra": [{"a": [1, {"b": null}]}], "inner": {"on": false,)"
      R"( "zz": {}}, "name": "x", "extra": 1})");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_EQ(r->count, 1u);
  EXPECT_EQ(r->name, "x");
  EXPECT_EQ(r->color, sample::Color::Green);
  EXPECT_EQ(r->inner.port, 7);
  EXPECT_FALSE(r->inner.on);
  EXPECT_FALSE(r->note.has_value());
}

TEST(Record, ArrayFormGivesFieldsInOrderAtEveryLevel) {
  auto r = read<sample::Outer>(R"([5, "m", "red", ["t"], [9]])");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_EQ(r->count, 5u);
  EXPECT_EQ(r->name, "m");
  EXPECT_EQ(r->color, sample::Color::Red);
  EXPECT_EQ(r->tags, std::vector<std::string>{"t"});
  EXPECT_EQ(r->inner.port, 9);
  EXPECT_TRUE(r->inner.on);

  auto empty = read<sample::Outer>("[]");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->count, 1u);
}

TEST(Record, OptionalFieldReadsNullAsEmpty) {
  auto some = read<sample::Outer>(R"({"note": "hi"})");
  ASSERT_TRUE(some.has_value());
  EXPECT_EQ(some->note, "hi");
  auto none = read<sample::Outer>(R"({"note": null})");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->note.has_value());
  EXPECT_EQ(error_of<sample::Outer>(R"({"note": 1})"),
            "invalid type: integer `1`, expected a string at line 1 column 10");
}

TEST(Record, RequiredFieldsMustAllBeThere) {
  EXPECT_TRUE(read<sample::Strict>(R"({"b": 2, "a": "x", "c": 0})").has_value());
  EXPECT_TRUE(read<sample::Strict>(R"(["x", 2])").has_value());
  EXPECT_EQ(error_of<sample::Strict>(R"({"a": "x"})"), "missing field `b` at line 1 column 1");
  EXPECT_EQ(error_of<sample::Strict>(R"(["x"])"),
            "invalid length 1, expected struct Strict with 2 elements at line 1 column 1");
  EXPECT_EQ(error_of<sample::Strict>(R"(["x", 2, 3])"),
            "invalid length 3, expected struct Strict with 2 elements at line 1 column 10");
  EXPECT_EQ(error_of<sample::Strict>(R"({"a": "x", "b": 1, "a": "x"})"),
            "duplicate field `a` at line 1 column 20");
}

TEST(Record, WritesEveryFieldInOrderAndReadsBack) {
  sample::Outer o;
  o.tags = {"a\"b", "é"};
  o.color = sample::Color::Red;
  o.note = std::nullopt;
  const std::string compact = json::to_json(o, json::Style::Compact);
  EXPECT_EQ(compact, R"({"count":1,"name":"n","color":"red","tags":["a\"b","é"],)"
                     R"("inner":{"port":7,"on":true},"note":null})");
  auto back = read<sample::Outer>(compact);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->tags, o.tags);
  EXPECT_EQ(back->color, o.color);
}

TEST(Record, WritesSignedAndRealNumbersAndLeavesOutAnEmptyOmittedField) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<sample::Answer, std::string> cases[] = {
      {{std::nullopt, -3, std::nullopt, 0.5, std::nullopt},
       R"({"code":-3,"exit":null,"ratio":0.5,"progress":null})"},
      {{"x", 0, -2147483647 - 1, 1e21, 0.1},
       R"({"note":"x","code":0,"exit":-2147483648,)"
       R"("ratio":1e+21,"progress":0.1})"},
      {{"", 7, 0, inf, -inf}, R"({"note":"","code":7,"exit":0,"ratio":null,"progress":null})"},
  };
  for (const auto& [answer, text] : cases) {
    EXPECT_EQ(json::to_json(answer, json::Style::Compact), text);
  }
}

TEST(Record, WritesStringsInTheAskedCharset) {
  const std::vector<std::string> list = {"\xC3\xA9", "a"};
  EXPECT_EQ(json::to_json(list, json::Style::Compact, json::Charset::Ascii), R"(["\u00e9","a"])");
  EXPECT_EQ(json::to_json(list, json::Style::Compact), "[\"\xC3\xA9\",\"a\"]");
}

TEST(Record, ReadsValuesParsedByNlohmannWithoutPositions) {
  const auto j = nlohmann::ordered_json::parse(R"({"count": 3, "inner": {"port": 80.0}})");
  auto r = json::from_value<sample::Outer>(json::from_nlohmann(j));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "invalid type: floating point `80.0`, expected u16");

  const auto ok = nlohmann::json::parse(R"({"count": 4294967295, "tags": ["x"], "note": null})");
  auto o = json::from_value<sample::Outer>(json::from_nlohmann(ok));
  ASSERT_TRUE(o.has_value()) << o.error().text();
  EXPECT_EQ(o->count, 4294967295u);
  EXPECT_EQ(o->tags, std::vector<std::string>{"x"});

  const auto neg = nlohmann::json::parse(R"({"count": -5})");
  EXPECT_EQ(json::from_value<sample::Outer>(json::from_nlohmann(neg)).error().text(),
            "invalid value: integer `-5`, expected u32");
}

}  // namespace
