#include "json/escape.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, std::uint32_t unit) {
  out += "\\u";
  out += kHex[(unit >> 12) & 0xF];
  out += kHex[(unit >> 8) & 0xF];
  out += kHex[(unit >> 4) & 0xF];
  out += kHex[unit & 0xF];
}

// Appends the escape of an ASCII character that JSON does not allow as itself, and answers
// whether it was one.
bool append_control_escape(std::string& out, char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return true;
    case '\\':
      out += "\\\\";
      return true;
    case '\b':
      out += "\\b";
      return true;
    case '\t':
      out += "\\t";
      return true;
    case '\n':
      out += "\\n";
      return true;
    case '\f':
      out += "\\f";
      return true;
    case '\r':
      out += "\\r";
      return true;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        append_u_escape(out, static_cast<unsigned char>(c));
        return true;
      }
      return false;
  }
}

void append_escaped_valid(std::string& out, std::string_view text) {
  for (char c : text) {
    if (!append_control_escape(out, c)) out += c;
  }
}

void append_escaped_ascii(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // `text` is valid UTF-8, so every sequence is well-formed.
    const base::Utf8Sequence sequence = base::decode_utf8(text.substr(i));
    const std::uint32_t cp = sequence.code_point;
    i += sequence.length;
    if (cp < 0x7F) {
      if (!append_control_escape(out, static_cast<char>(cp))) out += static_cast<char>(cp);
    } else if (cp <= 0xFFFF) {
      append_u_escape(out, cp);
    } else {
      append_u_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
      append_u_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
}

void append_escaped(std::string& out, std::string_view valid, Charset charset) {
  if (charset == Charset::Ascii) {
    append_escaped_ascii(out, valid);
  } else {
    append_escaped_valid(out, valid);
  }
}

}  // namespace

void append_quoted(std::string& out, std::string_view text, Charset charset) {
  out += '"';
  if (base::is_valid_utf8(text)) {
    append_escaped(out, text, charset);
  } else {
    append_escaped(out, base::lossy_utf8(text), charset);
  }
  out += '"';
}

std::string quote(std::string_view text, Charset charset) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted(out, text, charset);
  return out;
}

}  // namespace json
