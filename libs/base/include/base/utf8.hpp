#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// One UTF-8 sequence read from the front of a text.
struct Utf8Sequence {
  // The bytes of the well-formed sequence, or 0 when the bytes there are ill-formed.
  std::size_t length = 0;
  // The code point of a well-formed sequence.
  char32_t code_point = 0;
  // For an ill-formed one: the bytes of its maximal ill-formed subpart (at least 1), the run that
  // stands for one U+FFFD.
  std::size_t subpart = 0;
};

// The sequence at the front of `bytes` (not empty). Well-formed means the Unicode definition: no
// surrogates, no overlong forms, at most U+10FFFF. The one UTF-8 decoder of the launcher. Any
// thread.
Utf8Sequence decode_utf8(std::string_view bytes);

// Appends the UTF-8 form of `code_point` (a Unicode scalar value) to `out`.
void append_utf8(std::string& out, char32_t code_point);

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 text: every maximal ill-formed subpart becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace base
