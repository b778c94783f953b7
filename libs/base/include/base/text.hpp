#pragma once

#include <string>
#include <string_view>

namespace base::text {

// `text` without the Unicode White_Space characters at both ends (ASCII blanks, U+0085, NBSP,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000). Bytes that are not valid
// UTF-8 count as ordinary characters, so they are never trimmed. Any thread.
std::string_view trim_unicode_space(std::string_view text);

// Whether `c` is one of those White_Space characters. Any thread.
bool is_white_space(char32_t c);

// `text` (UTF-8) lower-cased as GLib's g_utf8_strdown does outside Turkish and Lithuanian
// locales, whatever the process locale: the upper-case and title-case letters take their Unicode
// lower-case form, U+0130 becomes "i" and U+0307, and a capital sigma becomes a final sigma
// unless a letter follows it. Everything else, bytes that are not UTF-8 included, is unchanged.
// Any thread.
std::string unicode_lower(std::string_view text);

}  // namespace base::text
