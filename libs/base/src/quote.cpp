#include "base/quote.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace base::text {

namespace {

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// Characters a terminal would not show as themselves: the controls, and the invisible format
// characters that would hide or reorder what stands around them.
bool is_unprintable(char32_t c) {
  if (is_control(c)) return true;
  if (c == 0xad) return true;
  if (c >= 0x200b && c <= 0x200f) return true;
  if (c >= 0x2028 && c <= 0x202e) return true;
  if (c >= 0x2060 && c <= 0x206f) return true;
  if (c == 0xfeff) return true;
  if (c >= 0xfff9 && c <= 0xfffb) return true;
  if ((c & 0xfffe) == 0xfffe) return true;  // the noncharacters U+xxFFFE and U+xxFFFF
  return false;
}

// \u{hex}: lower-case digits, no leading zeros.
void append_unicode_escape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  bool started = false;
  for (int shift = 20; shift >= 0; shift -= 4) {
    const unsigned digit = (c >> shift) & 0xf;
    if (digit != 0 || started || shift == 0) {
      out += kHex[digit];
      started = true;
    }
  }
  out += '}';
}

void append_byte_escape(std::string& out, std::uint8_t byte, bool upper) {
  const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  out += "\\x";
  out += hex[byte >> 4];
  out += hex[byte & 0xf];
}

void append_quotes_only(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
}

}  // namespace

std::string quote_debug(std::string_view bytes, QuoteStyle style) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  if (style == QuoteStyle::QuotesOnly) {
    append_quotes_only(out, bytes);
    out += '"';
    return out;
  }
  const bool unprintable = style == QuoteStyle::Unprintable;
  while (!bytes.empty()) {
    const Utf8Sequence seq = decode_utf8(bytes);
    if (seq.length == 0) {
      append_byte_escape(out, static_cast<std::uint8_t>(bytes[0]), unprintable);
      bytes.remove_prefix(1);
      continue;
    }
    const char32_t c = seq.code_point;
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
        if (unprintable ? is_unprintable(c) : is_control(c)) {
          append_unicode_escape(out, c);
        } else {
          out.append(bytes.substr(0, seq.length));
        }
    }
    bytes.remove_prefix(seq.length);
  }
  out += '"';
  return out;
}

}  // namespace base::text
