#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace online {

// The first piece of `text` written as a three-part version number ("4.0.1", "04.00.001"),
// unchanged; nothing when no piece is one. Pieces are cut at Unicode white space and at the
// brackets ( ) [ ]. Any thread.
std::optional<std::string> version_token(std::string_view text);

}  // namespace online
