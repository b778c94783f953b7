#include "shell/detail/path_names.hpp"

#include <algorithm>

namespace shell {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The characters of UTF-8 text: every byte but a continuation byte starts one.
std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The names of the path text[begin, end), which holds a "/".
void add_path_names(std::string_view text, std::size_t begin, std::size_t end,
                    std::size_t longest_whole, std::vector<ByteRange>& names) {
  const auto add = [&](ByteRange name) {
    if (characters(text.substr(name.begin, name.end - name.begin)) <= longest_whole)
      names.push_back(name);
  };
  std::size_t at = text.find('/', begin);
  bool first = true;
  while (at < end) {
    const std::size_t name_begin = std::min(text.find_first_not_of('/', at), end);
    if (name_begin == end) {
      if (first) add({begin, end});
      break;
    }
    const std::size_t name_end = std::min(text.find('/', name_begin), end);
    add({first ? begin : name_begin, name_end});
    first = false;
    at = name_end;
  }
}

}  // namespace

std::vector<ByteRange> whole_path_names(std::string_view text, std::size_t longest_whole) {
  std::vector<ByteRange> names;
  std::size_t at = 0;
  while (at < text.size()) {
    if (is_space(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !is_space(text[end]))
      ++end;
    if (text.substr(at, end - at).find('/') != std::string_view::npos)
      add_path_names(text, at, end, longest_whole, names);
    at = end;
  }
  return names;
}

}  // namespace shell
