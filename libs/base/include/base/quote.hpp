#pragma once

#include <string>
#include <string_view>

namespace base::text {

// What quote_debug escapes besides the double quote and the backslash, which always get a
// backslash in front.
enum class QuoteStyle {
  // Nothing else: every other byte stands as it is.
  QuotesOnly,
  // The control characters: NUL, tab, carriage return and line feed as \0 \t \r \n, the other C0
  // and C1 controls and DEL as \u{hex}; bytes that are not UTF-8 as \xhh (lower-case). Nothing
  // quoted can end or forge a line.
  Controls,
  // As Controls, and also the characters a terminal does not show as themselves (the soft
  // hyphen, zero-width and bidirectional marks, the line and paragraph separators, the invisible
  // operators, the byte order mark, the interlinear annotation marks, the noncharacters U+xxFFFE
  // and U+xxFFFF) as \u{hex}; bytes that are not UTF-8 as \xHH (upper-case).
  Unprintable,
};

// `bytes` in double quotes, escaped as `style` says. The one quoting function of the launcher's
// log lines. Any thread.
std::string quote_debug(std::string_view bytes, QuoteStyle style);

}  // namespace base::text
