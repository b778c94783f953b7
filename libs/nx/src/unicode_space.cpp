#include "unicode_space.hpp"

#include <cstddef>
#include <cstdint>
#include <nx/text.hpp>

namespace nx::text {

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
// Every White_Space character takes one to three bytes in UTF-8.
std::size_t space_at_front(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::size_t left = text.size() - at;
  std::uint8_t b0 = byte(at);
  if (b0 < 0x80) return is_white_space(b0) ? 1 : 0;
  if (b0 >= 0xC2 && b0 <= 0xDF && left >= 2 && (byte(at + 1) & 0xC0) == 0x80) {
    char32_t c = (char32_t(b0 & 0x1F) << 6) | (byte(at + 1) & 0x3F);
    return is_white_space(c) ? 2 : 0;
  }
  if ((b0 & 0xF0) == 0xE0 && left >= 3 && (byte(at + 1) & 0xC0) == 0x80 &&
      (byte(at + 2) & 0xC0) == 0x80) {
    char32_t c =
        (char32_t(b0 & 0x0F) << 12) | (char32_t(byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
    return is_white_space(c) ? 3 : 0;
  }
  return 0;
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

}  // namespace nx::text
