#include "native/detail/perf_line.hpp"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <cmath>

namespace {

// The shell runs under the user's locale; in Italian "59.9" is not a number for strtod.
class ItalianLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(::setlocale(LC_ALL, "it_IT.UTF-8"), nullptr)
        << "the it_IT.UTF-8 locale is not installed";
    ASSERT_EQ(::strtod("59.9", nullptr), 59.0) << "the locale must use a decimal comma";
  }
  void TearDown() override { ::setlocale(LC_ALL, "C"); }
};

TEST_F(ItalianLocale, NumbersReadTheSameWhateverTheLocale) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const double inf = INFINITY;
  const Case cases[] = {
      {"59.9", 59.9},
      {"+1.5", 1.5},
      {"-2", -2},
      {"1e3", 1000},
      {"2.5E-1", 0.25},
      {".5", 0.5},
      {"5.", 5},
      {"inf", inf},
      {"-Infinity", -inf},
      {"1e400", inf},
      {"1e-400", 0},
      {"59,9", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"12fps", std::nullopt},
      {" 1", std::nullopt},
      {"0x10", std::nullopt},
      {"nan(1)", std::nullopt},
      {"fast", std::nullopt},
  };
  for (const Case& c : cases) {
    auto value = native::parse_number(c.text);
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
    if (value) {
      EXPECT_EQ(*value, *c.value) << c.text;
    }
  }
  auto nan = native::parse_number("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

TEST_F(ItalianLocale, PerfLinesGiveTheirThreeFigures) {
  struct Case {
    const char* line;
    std::optional<std::string> event;  // nullopt: the line gives no event
  };
  const Case cases[] = {
      {"PERF game_fps=59.9 frametime_ms=16.7 speed=1",
       R"({"fps":59.9,"frametime_ms":16.7,"speed":100,"t":"perf"})"},
      {"[12:00:01] <Info> PERF speed=0.5 other=x game_fps=30 frametime_ms=33.3",
       R"({"fps":30,"frametime_ms":33.3,"speed":50,"t":"perf"})"},
      {"PERF game_fps=abc frametime_ms=16 game_fps=30 speed=1 game_fps=99",
       R"({"fps":30,"frametime_ms":16,"speed":100,"t":"perf"})"},
      {"PERF game_fps=inf\t\u00A0frametime_ms=nan\u3000speed=1e400",
       R"({"fps":null,"frametime_ms":null,"speed":null,"t":"perf"})"},
      {"PERF game_fps=60 frametime_ms=16.6 PERF speed=1", std::nullopt},
      {"PERF game_fps=60 frametime_ms=16.6 speed=1 PERF speed=fast",
       R"({"fps":60,"frametime_ms":16.6,"speed":100,"t":"perf"})"},
      {"PERF game_fps=60 frametime_ms=16.6", std::nullopt},
      {"PERF game_fps=60 frametime_ms=16.6 speed=fast", std::nullopt},
      {"PERF game_fps=60 frametime_ms=16.6 speed= 1", std::nullopt},
      {"PERFgame_fps=60 frametime_ms=16.6 speed=1", std::nullopt},
      {"game_fps=60 frametime_ms=16.6 speed=1", std::nullopt},
  };
  for (const Case& c : cases) {
    auto sample = native::parse_perf_line(c.line);
    ASSERT_EQ(sample.has_value(), c.event.has_value()) << c.line;
    if (sample) {
      EXPECT_EQ(native::perf_event(*sample), *c.event) << c.line;
    }
  }
}

}  // namespace
