#include <algorithm>
#include <cstdint>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace base::text {

namespace {

struct LowerRun {
  char32_t first;
  char32_t last;
  std::uint32_t step;
  std::int32_t delta;
};

struct LetterRange {
  char32_t first;
  char32_t last;
};

#include "unicode_lower_table.inc"

constexpr char32_t kCapitalSigma = 0x3A3;
constexpr char32_t kSmallSigma = 0x3C3;
constexpr char32_t kFinalSigma = 0x3C2;
constexpr char32_t kCapitalIWithDot = 0x130;

// The range of a sorted table that may hold `c`, found by its last code point.
template <class Range, std::size_t N>
const Range* range_of(const Range (&table)[N], char32_t c) {
  const Range* it = std::lower_bound(std::begin(table), std::end(table), c,
                                     [](const Range& r, char32_t v) { return r.last < v; });
  return it != std::end(table) && it->first <= c ? it : nullptr;
}

char32_t lower_one(char32_t c) {
  const LowerRun* run = range_of(kLowerRuns, c);
  if (run == nullptr || (c - run->first) % run->step != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

bool is_letter(char32_t c) {
  return range_of(kLetters, c) != nullptr;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Utf8Sequence seq = decode_utf8(text);
    const char32_t c = seq.code_point;
    const char first = text[0];
    text.remove_prefix(seq.length != 0 ? seq.length : 1);
    if (seq.length == 0) {
      out += first;  // a byte that is not UTF-8 stays as it is
    } else if (c == kCapitalIWithDot) {
      out += "i\xCC\x87";
    } else if (c == kCapitalSigma) {
      const Utf8Sequence next = text.empty() ? Utf8Sequence{} : decode_utf8(text);
      const bool letter_follows = next.length != 0 && is_letter(next.code_point);
      append_utf8(out, letter_follows ? kSmallSigma : kFinalSigma);
    } else {
      append_utf8(out, lower_one(c));
    }
  }
  return out;
}

}  // namespace base::text
