#pragma once

#include <string>
#include <string_view>

namespace json {

// Which characters a JSON text may hold as themselves. Utf8: every character but the quotation
// mark, the backslash and the control characters below U+0020. Ascii: printable ASCII only;
// every other character is escaped as \uxxxx (a UTF-16 surrogate pair above U+FFFF), so the text
// can be pasted into a script whatever encoding its reader assumes.
enum class Charset { Utf8, Ascii };

// Any thread. Appends `text` to `out` as a JSON string with its quotation marks. The quotation
// mark, the backslash and the control characters below U+0020 are escaped (\b \t \n \f \r, the
// others as \u00xx in lower-case hex); with Charset::Ascii also U+007F and every character above
// it. Bytes that are not valid UTF-8 are written as U+FFFD, so the result is always JSON.
void append_quoted(std::string& out, std::string_view text, Charset charset = Charset::Utf8);

// Any thread. `text` as a JSON string, by the rules of append_quoted.
std::string quote(std::string_view text, Charset charset = Charset::Utf8);

}  // namespace json
