#include "eden/detail/ini_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct EditCase {
  const char* what;
  Lines before;
  const char* section;
  const char* key;
  Lines after;
};

TEST(SetIniValue, EditsInPlaceAndInsertsWhereTheSectionEnds) {
  const EditCase cases[] = {
      {"an empty file gets the header without a blank line before it",
       {},
       "Audio",
       "volume",
       {"[Audio]", "volume\\default=false", "volume=7"}},
      {"a missing section goes after one blank line",
       {"[Core]", "x=1"},
       "Audio",
       "volume",
       {"[Core]", "x=1", "", "[Audio]", "volume\\default=false", "volume=7"}},
      {"a file already ending in a blank line gets no second one",
       {"[Core]", ""},
       "Audio",
       "volume",
       {"[Core]", "", "[Audio]", "volume\\default=false", "volume=7"}},
      {"new lines go after the last key, before the blank lines ahead of the next section",
       {"[Audio]", "other=1", "", " \t", "[Core]"},
       "Audio",
       "volume",
       {"[Audio]", "other=1", "volume\\default=false", "volume=7", "", " \t", "[Core]"}},
      {"a section holding only blank lines gets its keys right after the header",
       {"[Audio]", "", "[Core]"},
       "Audio",
       "volume",
       {"[Audio]", "volume\\default=false", "volume=7", "", "[Core]"}},
      {"both lines are rewritten in place, each match, and the default flag always false",
       {"[Audio]", "volume=1", "volume\\default=true", "x=2", "volume=3"},
       "Audio",
       "volume",
       {"[Audio]", "volume=7", "volume\\default=false", "x=2", "volume=7"}},
      {"the same key in another section is left alone",
       {"[Core]", "volume=1", "", "[Audio]", "volume=2"},
       "Audio",
       "volume",
       {"[Core]", "volume=1", "", "[Audio]", "volume=7", "volume\\default=false"}},
      {"spaces around '=' hide the key, so both lines are added",
       {"[Audio]", "volume = 5"},
       "Audio",
       "volume",
       {"[Audio]", "volume = 5", "volume\\default=false", "volume=7"}},
      {"a longer key sharing the prefix is not a match",
       {"[Audio]", "volume_boost=9", "volume_boost\\default=true"},
       "Audio",
       "volume",
       {"[Audio]", "volume_boost=9", "volume_boost\\default=true", "volume\\default=false",
        "volume=7"}},
      {"a trimmed header is found; an indented '[' does not end the section",
       {"  [Audio]  ", " [Other]", "[Core]"},
       "Audio",
       "volume",
       {"  [Audio]  ", " [Other]", "volume\\default=false", "volume=7", "[Core]"}},
      {"only the first of two same-named sections is edited",
       {"[Audio]", "a=1", "[Audio]", "volume=1"},
       "Audio",
       "volume",
       {"[Audio]", "a=1", "volume\\default=false", "volume=7", "[Audio]", "volume=1"}},
      {"the header compare is case-sensitive",
       {"[audio]", "volume=1"},
       "Audio",
       "volume",
       {"[audio]", "volume=1", "", "[Audio]", "volume\\default=false", "volume=7"}},
  };
  for (const EditCase& c : cases) {
    Lines lines = c.before;
    eden::set_ini_value(lines, c.section, c.key, std::uint32_t{7});
    EXPECT_EQ(lines, c.after) << c.what;
  }
}

TEST(SetIniValue, WritesValueTextsOfEachVariant) {
  Lines lines;
  eden::set_ini_value(lines, "S", "b", true);
  eden::set_ini_value(lines, "S", "u8", std::uint8_t{200});
  eden::set_ini_value(lines, "S", "u32", std::uint32_t{4294967295u});
  eden::set_ini_value(lines, "S", "t", std::string_view("host:8080/x"));
  const Lines expected = {
      "[S]",          "b\\default=false",   "b=true",         "u8\\default=false",
      "u8=200",       "u32\\default=false", "u32=4294967295", "t\\default=false",
      "t=host:8080/x"};
  EXPECT_EQ(lines, expected);
}

TEST(FindIniSection, GivesHeaderAndExclusiveEnd) {
  const Lines lines = {"x", " [A] ", "a=1", "  [B]", "[B]", "b=1"};
  EXPECT_EQ(eden::find_ini_section(lines, "A"), (std::pair<std::size_t, std::size_t>{1, 4}));
  EXPECT_EQ(eden::find_ini_section(lines, "B"), (std::pair<std::size_t, std::size_t>{3, 4}));
  EXPECT_EQ(eden::find_ini_section(lines, "C"), std::nullopt);
}

}  // namespace
