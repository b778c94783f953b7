#pragma once

#include <string>
#include <string_view>

namespace nx {

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 text: every maximal ill-formed subpart becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace nx
