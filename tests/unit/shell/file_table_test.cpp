#include "shell/detail/file_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(FileTable, FindsByExactPathAndExpands) {
  std::string big;
  for (int i = 0; i < 20000; ++i)
    big += "line " + std::to_string(i) + "\n";
  const auto page = compress("<!doctype html>");
  const auto script = compress(big);
  const std::vector<EmbeddedFile> files = {{"/index.html", page, 15},
                                           {"/assets/app.js", script, big.size()}};
  const FileTable table(files);
  ASSERT_NE(table.find("/assets/app.js"), nullptr);
  EXPECT_EQ(table.find("/assets/app.js/"), nullptr);
  EXPECT_EQ(table.find("/Index.html"), nullptr);
  EXPECT_EQ(expand(*table.find("/index.html")).value(), "<!doctype html>");
  EXPECT_EQ(expand(*table.find("/assets/app.js")).value(), big);
}

TEST(FileTable, ADamagedStoreIsAnErrorNotAShortFile) {
  const auto stored = compress("0123456789");
  auto truncated = stored;
  truncated.resize(stored.size() / 2);
  const EmbeddedFile wrong_size{"/a.js", stored, 11};
  const EmbeddedFile cut{"/b.js", truncated, 10};
  const EmbeddedFile too_long{"/c.js", stored, 5};
  EXPECT_EQ(expand(wrong_size).error(), "the embedded file /a.js is damaged");
  EXPECT_FALSE(expand(cut).has_value());
  EXPECT_FALSE(expand(too_long).has_value());
}

}  // namespace
}  // namespace shell
