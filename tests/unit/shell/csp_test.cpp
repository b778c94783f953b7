#include "shell/detail/csp.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

const std::string configured =
    "default-src 'self'; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; connect-src ipc: http://ipc.localhost";

TEST(Csp, AddsScriptSrcWithSelfAndTheHashes) {
  const std::vector<std::string> hashes = {"'sha256-AAA='", "'sha256-BBB='"};
  EXPECT_EQ(html_csp(configured, hashes, {}),
            "default-src 'self'; img-src 'self' asset: data: blob:; style-src 'self' "
            "'unsafe-inline'; font-src 'self' data:; connect-src ipc: http://ipc.localhost; "
            "script-src 'self' 'sha256-AAA=' 'sha256-BBB='");
}

TEST(Csp, ExtendsAnExistingScriptSrcWithoutRepeatingSources) {
  const std::vector<std::string> hashes = {"'sha256-AAA='"};
  const std::vector<std::string> own = {"'sha256-CCC='", "'sha256-AAA='"};
  EXPECT_EQ(html_csp("script-src 'self' 'sha256-AAA=';style-src 'self'", hashes, own),
            "script-src 'self' 'sha256-AAA=' 'sha256-CCC='; style-src 'self'");
  EXPECT_EQ(html_csp("  script-src   https://x ;; ", {}, {}), "script-src https://x 'self'");
}

TEST(Csp, WithoutHashesScriptsStillComeFromTheOrigin) {
  EXPECT_EQ(html_csp("default-src 'self'", {}, {}), "default-src 'self'; script-src 'self'");
  EXPECT_EQ(html_csp("", {}, {}), "script-src 'self'");
}

}  // namespace
}  // namespace shell
