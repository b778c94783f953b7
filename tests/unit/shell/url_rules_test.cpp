#include "shell/detail/url_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

TEST(UrlRules, PatternMatching) {
  struct Case {
    std::string_view url;
    std::string_view pattern;
    bool matches;
  };
  const Case cases[] = {
      {"https://github.com/NVIDIA/DLSS/blob/main/LICENSE.txt", "https://github.com/NVIDIA/DLSS/*",
       true},
      {"https://github.com/NVIDIA/DLSS/", "https://github.com/NVIDIA/DLSS/*", true},
      {"https://github.com/NVIDIA/DLSS", "https://github.com/NVIDIA/DLSS/*", false},
      {"https://github.com/NVIDIA/DLSSX/a", "https://github.com/NVIDIA/DLSS/*", false},
      {"https://github.com/lumenforge/lumenforge", "https://github.com/lumenforge/lumenforge*",
       true},
      {"https://github.com/lumenforge/lumenforge/releases",
       "https://github.com/lumenforge/lumenforge*", true},
      {"http://github.com/NVIDIA/DLSS/x", "https://github.com/NVIDIA/DLSS/*", false},
      {"https://github.com/NVIDIA/DLSS/x", "https://github.com/*/DLSS/*", true},
      {"https://a.b/", "*", true},
      {"", "*", true},
      {"", "", true},
      {"abc", "", false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},  // no blow-up
      {"https://corvalis.network/signup", "https://corvalis.network/*", true},
      {"https://corvalis.network.evil/x", "https://corvalis.network/*", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches_url_pattern(c.url, c.pattern), c.matches) << c.url << " ~ " << c.pattern;
  }
  const std::vector<std::string> patterns = {"https://a.example/*", "mailto:x@*"};
  EXPECT_TRUE(matches_any_url_pattern("mailto:x@y", patterns));
  EXPECT_FALSE(matches_any_url_pattern("file:///etc/passwd", patterns));
}

// What the page may have opened: valid absolute web URIs on an allowed host that match a pattern.
// Anything a URI parser refuses would otherwise be taken for a file name by the opener.
TEST(UrlRules, PageUrlsMustBeValidWebUrisOnAnAllowedHost) {
  const std::vector<std::string> patterns = {"https://github.com/NVIDIA/DLSS/*",
                                             "https://corvalis.network/*"};
  struct Case {
    std::string_view url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://github.com/NVIDIA/DLSS/blob/main/LICENSE.txt", true},
      {"https://corvalis.network/signup?from=launcher#top", true},
      {"https://corvalis.network/a%20b", true},
      {"HTTPS://corvalis.network/x", false},  // the text must still match the pattern
      {"https://github.com/NVIDIA/DLSS/%zz/../../../etc/passwd", false},
      {"https://github.com/NVIDIA/DLSS/%", false},
      {"https://github.com/NVIDIA/DLSS/a b", false},
      {"https://github.com/NVIDIA/DLSS/\x01", false},
      {std::string_view("https://github.com/NVIDIA/DLSS/ok\0x", 35), false},
      {"https://github.com/NVIDIA/DLSS/caf\xc3\xa9", false},
      {"file:///etc/passwd", false},
      {"/etc/passwd", false},
      {"https:///NVIDIA/DLSS/x", false},
      {"https://evil.example/x?https://corvalis.network/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_url_allowed(c.url, patterns), c.allowed) << c.url;
  }
  // The host is judged on the parsed URI: a star of a pattern cannot reach past it.
  const std::vector<std::string> starred = {"https://*.example.org/*"};
  EXPECT_TRUE(page_url_allowed("https://docs.example.org/x", starred));
  EXPECT_FALSE(page_url_allowed("https://evil.test/a.example.org/x", starred));
  EXPECT_FALSE(page_url_allowed("https://evil.test?.example.org/x", starred));
}

TEST(UrlRules, LinksThatGoToTheDefaultApplication) {
  for (std::string_view url : {"http://a.example/", "https://a.example/x", "HTTPS://A.EXAMPLE/",
                               "mailto:someone@example.org", "tel:+390123"}) {
    EXPECT_TRUE(link_opens_externally(url)) << url;
  }
  for (std::string_view url : {"ftp://a.example/", "file:///etc/passwd", "javascript:alert(1)",
                               "quorvan://localhost/index.html", "httpx://a", "https", ""}) {
    EXPECT_FALSE(link_opens_externally(url)) << url;
  }
}

TEST(UrlRules, TheAppOrigin) {
  const std::string_view origin = "quorvan://localhost";
  EXPECT_TRUE(is_on_origin("quorvan://localhost", origin));
  EXPECT_TRUE(is_on_origin("quorvan://localhost/index.html", origin));
  EXPECT_TRUE(is_on_origin("quorvan://localhost?x", origin));
  EXPECT_TRUE(is_on_origin("quorvan://localhost#top", origin));
  EXPECT_FALSE(is_on_origin("quorvan://localhost.evil/index.html", origin));
  EXPECT_FALSE(is_on_origin("quorvan://localhost:8080/", origin));
  EXPECT_FALSE(is_on_origin("https://localhost/", origin));
  EXPECT_FALSE(is_on_origin("about:blank", origin));
}

}  // namespace
}  // namespace shell
