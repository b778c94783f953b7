#include "online/detail/version_token.hpp"

#include <cstddef>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace online {

namespace {

// Brackets and Unicode white space separate the pieces of a version text.
bool is_separator(char32_t c) {
  return c == U'(' || c == U')' || c == U'[' || c == U']' || base::text::is_white_space(c);
}

// The code point starting at `text[i]` and its length in bytes. Text from the JSON reader is
// valid UTF-8; a stray byte anywhere else counts as a one-byte character that separates nothing.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t i) {
  const base::Utf8Sequence seq = base::decode_utf8(text.substr(i));
  if (seq.length == 0) return {0xFFFD, 1};
  return {seq.code_point, seq.length};
}

bool is_version(std::string_view piece) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = piece.find('.', start);
    std::string_view part = piece.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 3;
}

}  // namespace

std::optional<std::string> version_token(std::string_view text) {
  std::size_t piece_start = 0;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t len = 1;
    bool cut = i == text.size();
    if (!cut) {
      auto [c, n] = decode_at(text, i);
      len = n;
      cut = is_separator(c);
    }
    if (cut) {
      std::string_view piece = text.substr(piece_start, i - piece_start);
      if (!piece.empty() && is_version(piece)) return std::string(piece);
      piece_start = i + len;
    }
    i += len;
  }
  return std::nullopt;
}

}  // namespace online
