#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/build_config.hpp"
#include "app/embedded_ui.hpp"
#include "app/generated_context.hpp"
#include "shell/detail/csp.hpp"
#include "shell/detail/file_table.hpp"
#include "shell/detail/url_rules.hpp"

namespace {

shell::AppContext context() {
  return app::generated_context(app::embedded_ui_files, app::embedded_script_hashes);
}

std::string sha256_source(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char base64[64];
  const int length = EVP_EncodeBlock(base64, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), length) + "'";
}

TEST(AppContext, IconHasSmoothTransparentCorners) {
  const auto c = context();
  ASSERT_EQ(c.icon_size, 32);
  ASSERT_EQ(c.icon_rgba.size(), 4096u);
  int clear = 0, soft = 0, opaque = 0;
  for (size_t i = 0; i < c.icon_rgba.size(); i += 4) {
    const auto alpha = c.icon_rgba[i + 3];
    if (alpha == 0) {
      ++clear;
      EXPECT_TRUE(c.icon_rgba[i] == 0 && c.icon_rgba[i + 1] == 0 && c.icon_rgba[i + 2] == 0);
    } else if (alpha < 255) {
      ++soft;
    } else {
      ++opaque;
    }
  }
  EXPECT_EQ(clear, 16);
  EXPECT_EQ(soft, 76);
  EXPECT_EQ(opaque, 932);
  // Each corner pixel is transparent, the centre is opaque.
  for (int at : {0, 31, 31 * 32, 32 * 32 - 1})
    EXPECT_EQ(c.icon_rgba[static_cast<size_t>(at) * 4 + 3], 0) << at;
  EXPECT_EQ(c.icon_rgba[(16 * 32 + 16) * 4 + 3], 255);
}

TEST(AppContext, PolicyComesFromTheSharedBuildFile) {
  const auto c = context();
  EXPECT_EQ(c.csp, app::build_config::content_security_policy);
  EXPECT_EQ(c.csp.size(), 149u);
  EXPECT_TRUE(c.csp.starts_with("default-src 'self'; img-src 'self' asset: data: blob:; "));
  EXPECT_TRUE(c.csp.ends_with("connect-src ipc: http://ipc.localhost"));
}

TEST(AppContext, PageOpensOnlyTheThreeKindsOfAddress) {
  const auto c = context();
  ASSERT_EQ(c.open_url_patterns.size(), 3u);
  for (const char* url :
       {"https://github.com/NVIDIA/DLSS/blob/main/LICENSE.txt", "https://corvalis.network/signup",
        "https://github.com/lumenforge/lumenforge",
        "https://github.com/lumenforge/lumenforge/releases/tag/v0.2.4"}) {
    EXPECT_TRUE(shell::matches_any_url_pattern(url, c.open_url_patterns)) << url;
  }
  for (const char* url : {"https://github.com/NVIDIA/DLSS", "https://github.com/NVIDIA/other",
                          "https://corvalis.network", "http://corvalis.network/signup",
                          "https://corvalis.network.evil.example/x",
                          "mailto:someone@corvalis.network", "file:///etc/passwd", "/home/user"}) {
    EXPECT_FALSE(shell::matches_any_url_pattern(url, c.open_url_patterns)) << url;
  }
}

TEST(EmbeddedPage, EveryFileExpandsToItsSizeAndTheScriptHashesMatch) {
  std::vector<std::string> hashes;
  bool has_index = false;
  int scripts = 0;
  for (const auto& file : app::embedded_ui_files) {
    auto bytes = shell::expand(file);
    ASSERT_TRUE(bytes.has_value()) << file.path << ": " << bytes.error();
    EXPECT_EQ(bytes->size(), file.expanded_size) << file.path;
    EXPECT_LT(file.stored.size(), file.expanded_size + 16) << file.path;
    if (file.path.ends_with(".js")) {
      ++scripts;
      EXPECT_TRUE(file.path.starts_with("/assets/")) << file.path;
      hashes.push_back(sha256_source(*bytes));
    }
    if (file.path == "/index.html") {
      has_index = true;
      EXPECT_EQ(bytes->find("<script>"), std::string::npos) << "an inline script";
    }
  }
  EXPECT_TRUE(has_index);
  // The page's own module and the shell's five interface modules.
  EXPECT_EQ(scripts, 6);
  std::vector<std::string> recorded(app::embedded_script_hashes.begin(),
                                    app::embedded_script_hashes.end());
  std::ranges::sort(hashes);
  std::ranges::sort(recorded);
  EXPECT_EQ(recorded, hashes);
  for (const auto& hash : recorded)
    EXPECT_EQ(hash.size(), 53u);
}

TEST(EmbeddedPage, ShipsBothArchivoFacesAsTrueType) {
  int upright = 0;
  int italic = 0;
  for (const auto& file : app::embedded_ui_files) {
    if (!file.path.ends_with(".ttf")) continue;
    auto bytes = shell::expand(file);
    ASSERT_TRUE(bytes.has_value()) << file.path;
    EXPECT_EQ(bytes->substr(0, 4), std::string("\0\1\0\0", 4)) << file.path << " is not TrueType";
    upright += file.path.starts_with("/assets/Archivo-Variable-");
    italic += file.path.starts_with("/assets/Archivo-Italic-Variable-");
  }
  EXPECT_EQ(upright, 1);
  EXPECT_EQ(italic, 1);
  // The document, the style sheet, six scripts, the two faces and the few glyphs Archivo lacks.
  EXPECT_EQ(app::embedded_ui_files.size(), 11u);
}

TEST(EmbeddedPage, DocumentPolicyAdmitsTheScriptsAndKeepsInlineStyles) {
  const auto c = context();
  const std::string policy = shell::html_csp(c.csp, c.script_hashes, {});
  EXPECT_NE(policy.find("script-src 'self' 'sha256-"), std::string::npos) << policy;
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline'"), std::string::npos) << policy;
  for (const auto& hash : c.script_hashes)
    EXPECT_NE(policy.find(hash), std::string::npos) << hash;
}

}  // namespace
