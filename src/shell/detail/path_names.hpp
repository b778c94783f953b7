#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace shell {

// A run of bytes of a text: [begin, end).
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Where a wrapped line of `text` (UTF-8) must not break, so that the paths in it break only after
// a slash: each name between two slashes of a path, a path being a run of text without white
// space that holds a "/". Its first name takes whatever stands before it (the leading slash, an
// opening bracket, the folder of a relative path), so no line ends in a lone "/". The other
// slashes stay outside the ranges: a line may break after one, and never breaks before one. A
// name of more than `longest_whole` characters is left out: it cannot fit on a line, so it has to
// break inside.
std::vector<ByteRange> whole_path_names(std::string_view text, std::size_t longest_whole);

}  // namespace shell
