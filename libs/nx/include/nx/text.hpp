#pragma once

#include <string_view>

namespace nx::text {

// `text` without the Unicode White_Space characters at both ends (ASCII blanks, U+0085, NBSP,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000). Bytes that are not valid
// UTF-8 count as ordinary characters, so they are never trimmed. Any thread.
std::string_view trim_unicode_space(std::string_view text);

// Whether `c` is one of those White_Space characters. Any thread.
bool is_white_space(char32_t c);

}  // namespace nx::text
