#include "lib/debug_path.hpp"

#include <cstdint>

namespace lib {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Characters a terminal would not show as themselves: the C0 and C1 controls and DEL, the line
// and paragraph separators, and the invisible format characters (zero-width and bidirectional
// marks, the byte order mark). They are escaped so the log line shows every byte of the path.
bool is_unprintable(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  if (c == 0xad) return true;
  if (c >= 0x200b && c <= 0x200f) return true;
  if (c >= 0x2028 && c <= 0x202e) return true;
  if (c >= 0x2060 && c <= 0x206f) return true;
  if (c == 0xfeff) return true;
  if (c >= 0xfff9 && c <= 0xfffb) return true;
  if ((c & 0xfffe) == 0xfffe) return true;  // the noncharacters U+xxFFFE and U+xxFFFF
  return false;
}

void append_unicode_escape(std::string& out, char32_t c) {
  out += "\\u{";
  bool started = false;
  for (int shift = 20; shift >= 0; shift -= 4) {
    unsigned digit = (c >> shift) & 0xf;
    if (digit != 0 || started || shift == 0) {
      out += kHex[digit];
      started = true;
    }
  }
  out += '}';
}

// Decodes one well-formed UTF-8 sequence at `s[i]`; answers its length, or 0 when the bytes there
// are not well-formed (overlong forms, surrogates and values above U+10FFFF included).
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& out) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t len;
  char32_t c;
  char32_t min;
  if ((b0 & 0xe0) == 0xc0) {
    len = 2, c = b0 & 0x1f, min = 0x80;
  } else if ((b0 & 0xf0) == 0xe0) {
    len = 3, c = b0 & 0x0f, min = 0x800;
  } else if ((b0 & 0xf8) == 0xf0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    std::uint8_t b = byte(i + k);
    if ((b & 0xc0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3f);
  }
  if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
  out = c;
  return len;
}

}  // namespace

std::string debug_rendering(std::string_view bytes) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t c = 0;
    std::size_t len = decode_utf8(bytes, i, c);
    if (len == 0) {
      auto b = static_cast<std::uint8_t>(bytes[i]);
      out += "\\x";
      out += "0123456789ABCDEF"[b >> 4];
      out += "0123456789ABCDEF"[b & 0xf];
      ++i;
      continue;
    }
    switch (c) {
      case U'\0':
        out += "\\0";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      default:
        if (is_unprintable(c)) {
          append_unicode_escape(out, c);
        } else {
          out.append(bytes.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string debug_rendering(const std::filesystem::path& path) {
  return debug_rendering(std::string_view(path.native()));
}

std::string debug_rendering(const std::optional<std::filesystem::path>& path) {
  if (!path) return "None";
  return "Some(" + debug_rendering(*path) + ")";
}

}  // namespace lib
