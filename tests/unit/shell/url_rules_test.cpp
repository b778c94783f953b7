#include "shell/url_rules.hpp"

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
