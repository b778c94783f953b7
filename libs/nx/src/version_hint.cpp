#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii_text.hpp"
#include "nx/firmware.hpp"

namespace nx::firmware {

namespace {

// The end of the run of ASCII digits that starts at `at`.
std::size_t digits_end(std::string_view text, std::size_t at) {
  while (at < text.size() && base::text::is_ascii_digit(text[at]))
    ++at;
  return at;
}

// True when a "." followed by a digit stands at `at`.
bool dot_then_digit(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && text[at] == '.' && base::text::is_ascii_digit(text[at + 1]);
}

}  // namespace

// Scans by hand instead of with a regular expression: the leftmost match of three whole digit
// runs joined by single dots, the same answer as the greedy pattern [0-9]+\.[0-9]+\.[0-9]+.
std::optional<std::string> version_hint(std::string_view name) {
  std::size_t at = 0;
  while (at < name.size()) {
    if (!base::text::is_ascii_digit(name[at])) {
      ++at;
      continue;
    }
    std::size_t first_end = digits_end(name, at);
    if (!dot_then_digit(name, first_end)) {
      at = first_end;
      continue;
    }
    std::size_t second_end = digits_end(name, first_end + 1);
    if (!dot_then_digit(name, second_end)) {
      // The second run may itself start a match ("1.2" then ".3.4" gives 2.3.4).
      at = first_end + 1;
      continue;
    }
    std::size_t third_end = digits_end(name, second_end + 1);
    return std::string(name.substr(at, third_end - at));
  }
  return std::nullopt;
}

bool is_meta_nca_name(std::string_view name) {
  return base::text::ends_with_ascii_ci(name, ".cnmt.nca");
}

}  // namespace nx::firmware
