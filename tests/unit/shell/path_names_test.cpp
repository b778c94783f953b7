#include "shell/detail/path_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace shell {
namespace {

// The text of each range, so a case reads as the pieces a line keeps whole.
std::vector<std::string> pieces(std::string_view text, std::size_t longest_whole = 60) {
  std::vector<std::string> out;
  for (const ByteRange& range : whole_path_names(text, longest_whole))
    out.emplace_back(text.substr(range.begin, range.end - range.begin));
  return out;
}

// Each name of a path is kept whole and the slashes between them stay free to break after; the
// first name takes what stands before it, and the words around the path are left to the usual
// rules (a hyphen or a space outside a path still breaks).
TEST(WholePathNames, NamesBetweenSlashes) {
  struct Case {
    std::string_view text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"The folder /home/some-one/.local/share cannot be created: well-known",
       {"/home", "some-one", ".local", "share"}},
      {"at /home/a/", {"/home", "a"}},
      {"data folder: /srv//q/x.lock. Move it", {"/srv", "q", "x.lock."}},
      {"(/media/usb) and plugins/dlss/install-linux.sh",
       {"(/media", "usb)", "plugins/dlss", "install-linux.sh"}},
      {"Its log is at /tmp/q\n/var/log", {"/tmp", "q", "/var", "log"}},
      {"a lone / and a folder/", {"/", "folder/"}},
      {"No slash here: a-b c.d", {}},
      {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pieces(c.text), c.pieces) << c.text;
}

// The ranges are byte ranges of the UTF-8 text, and a name's length is counted in characters: a
// name longer than a line may hold is left out, so it can still break inside.
TEST(WholePathNames, LongNamesAreLeftToBreak) {
  const std::string text = "at /home/caff\xc3\xa8/abcdefg/\xef\xbf\xbd\xef\xbf\xbd";
  EXPECT_EQ(pieces(text, 5),
            (std::vector<std::string>{"/home", "caff\xc3\xa8", "\xef\xbf\xbd\xef\xbf\xbd"}));
  EXPECT_EQ(pieces(text, 4), (std::vector<std::string>{"\xef\xbf\xbd\xef\xbf\xbd"}));
  const std::vector<ByteRange> ranges = whole_path_names(text, 60);
  ASSERT_EQ(ranges.size(), 4U);
  EXPECT_EQ(ranges[1], (ByteRange{9, 15}));
}

}  // namespace
}  // namespace shell
