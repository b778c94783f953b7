#include "base/quote.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::text::QuoteStyle;

struct QuoteCase {
  std::string in;
  std::string out;
};

// The launcher log's command lines.
TEST(QuoteDebug, ControlsEscapeWhatCouldBreakOrForgeALine) {
  const QuoteCase cases[] = {
      {"plain text", R"("plain text")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"line\nfeed\r\ttab", R"("line\nfeed\r\ttab")"},
      {std::string("nul\0esc\x1b del\x7f", 13), R"("nul\0esc\u{1b} del\u{7f}")"},
      {"caffè ☕ \xC2\x85", "\"caffè ☕ \\u{85}\""},
      {"bad \xff\xfe utf8 \xC3", R"("bad \xff\xfe utf8 \xc3")"},
      {"zw\u200bj", "\"zw\u200bj\""},  // shown as it stands
      {"", R"("")"},
  };
  for (const QuoteCase& c : cases)
    EXPECT_EQ(base::text::quote_debug(c.in, QuoteStyle::Controls), c.out) << c.in;
}

// The debug rendering of the start-up locations line.
TEST(QuoteDebug, UnprintableQuotesAndEscapesLikeADebugPrint) {
  const QuoteCase cases[] = {
      {"/home/ü/q", "\"/home/ü/q\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("t\tn\nr\rz\0e", 9), "\"t\\tn\\nr\\rz\\0e\""},
      {"\x1b[x\x7f", "\"\\u{1b}[x\\u{7f}\""},
      {"bad\xff\xc3", "\"bad\\xFF\\xC3\""},
      {"zw\u200bj", "\"zw\\u{200b}j\""},
      {"'", "\"'\""},
      {"rtl\u202e \xEF\xBB\xBF \xF0\x9F\xBF\xBF", "\"rtl\\u{202e} \\u{feff} \\u{1ffff}\""},
  };
  for (const QuoteCase& c : cases)
    EXPECT_EQ(base::text::quote_debug(c.in, QuoteStyle::Unprintable), c.out) << c.in;
}

// The settings file's set-aside path: only the quotation mark and the backslash.
TEST(QuoteDebug, QuotesOnlyLeavesEveryOtherByteAlone) {
  const QuoteCase cases[] = {
      {"/a b/settings.json.bad", R"("/a b/settings.json.bad")"},
      {R"(/x"y\z)", R"("/x\"y\\z")"},
      {"/line\nfeed\xff", "\"/line\nfeed\xff\""},
      {"", R"("")"},
  };
  for (const QuoteCase& c : cases)
    EXPECT_EQ(base::text::quote_debug(c.in, QuoteStyle::QuotesOnly), c.out) << c.in;
}

}  // namespace
