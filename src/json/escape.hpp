#pragma once

#include <string>
#include <string_view>

namespace json {

// Any thread. Appends `text` to `out` as a JSON string with its quotation marks. Only the
// quotation mark, the backslash and the control characters below U+0020 are escaped (\b \t \n
// \f \r, the others as \u00xx in lower-case hex); every other character stays as its UTF-8
// bytes. Bytes that are not valid UTF-8 are written as U+FFFD, so the result is always JSON.
void append_quoted(std::string& out, std::string_view text);

// Any thread. `text` as a JSON string, by the rules of append_quoted.
std::string quote(std::string_view text);

}  // namespace json
