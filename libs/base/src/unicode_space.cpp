#include <cstddef>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace base::text {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// The length in bytes of the white-space character that starts at `at`, or 0 when none does.
std::size_t space_at_front(std::string_view text, std::size_t at) {
  const Utf8Sequence seq = decode_utf8(text.substr(at));
  return seq.length != 0 && is_white_space(seq.code_point) ? seq.length : 0;
}

// The length in bytes of the white-space character that ends just before `end`, or 0.
std::size_t space_at_back(std::string_view text, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    if (space_at_front(text, end - len) == len) return len;
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t n = space_at_front(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t n = space_at_back(text, end);
    if (n == 0 || end - n < begin) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

}  // namespace base::text
