#include "shell/detail/request_path.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace shell {
namespace {

const std::set<std::string, std::less<>> table = {
    "/index.html", "/assets/app.js", "/about.html", "/docs/index.html", "/a b.css", "/x%41.js",
};

std::string resolve(std::string_view raw) {
  return resolve_request_path(raw, [](std::string_view key) { return table.contains(key); });
}

TEST(RequestPath, ResolvesLikeTheAppOrigin) {
  struct Case {
    std::string_view raw;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/app.js/", "/assets/app.js"},  // one trailing slash is removed
      {"/assets/app.js//", "/index.html"},    // only one
      {"/about", "/about.html"},              // the ".html" try
      {"/docs", "/docs/index.html"},          // the "/index.html" try
      {"/docs/", "/docs/index.html"},
      {"/index", "/index.html"},
      {"/no/such/file", "/index.html"},  // the last try
      {"/assets", "/index.html"},        // a folder of files but no index
      {"/a%20b.css", "/a b.css"},        // escapes are decoded
      {"/%61ssets/%61pp.js", "/assets/app.js"},
      {"/x%2541.js", "/x%41.js"},          // decoded once only
      {"/assets/app.js%", "/index.html"},  // a stray '%' stays and matches nothing
      {"/ASSETS/APP.JS", "/index.html"},   // keys are case-sensitive
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve(c.raw), c.expected) << "request " << c.raw;
}

TEST(RequestPath, PercentDecodeKeepsInvalidEscapes) {
  EXPECT_EQ(percent_decode("%41%4a%4A"), "AJJ");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%zz%41"), "%zzA");
  EXPECT_EQ(percent_decode("%00").size(), 1u);
}

TEST(RequestPath, ContentTypeFollowsTheExtension) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html");
  EXPECT_EQ(content_type_for("/assets/index-OQUNKKlT.js"), "text/javascript");
  EXPECT_EQ(content_type_for("/assets/index-DoPpqXsX.css"), "text/css");
  EXPECT_EQ(content_type_for("/assets/Archivo-Variable-DuIT1y7V.ttf"), "font/ttf");
  EXPECT_EQ(content_type_for("/file.unknown"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/html"), "application/octet-stream");
}

}  // namespace
}  // namespace shell
