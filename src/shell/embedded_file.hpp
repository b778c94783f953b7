#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace shell {

// One file of the page as the build stores it in the binary: its absolute path under the
// application's origin ("/index.html"), its brotli-compressed bytes and its size when expanded.
struct EmbeddedFile {
  std::string_view path;
  std::span<const unsigned char> stored;
  std::size_t expanded_size = 0;
};

}  // namespace shell
