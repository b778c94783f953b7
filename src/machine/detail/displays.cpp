#include "machine/detail/displays.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "base/text.hpp"
#include "machine/detail/capture.hpp"
#include "paths/file_ops.hpp"

namespace machine {

namespace {

// True when `text` begins with a Unicode white-space character.
bool starts_with_space(std::string_view text) {
  return !text.empty() && base::text::trim_unicode_space(text).data() != text.data();
}

// The words of `line`, split at runs of white space.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  line = base::text::trim_unicode_space(line);
  while (!line.empty()) {
    std::size_t end = 0;
    while (end < line.size() && !starts_with_space(line.substr(end)))
      ++end;
    out.push_back(line.substr(0, end));
    line = base::text::trim_unicode_space(line.substr(end));
  }
  return out;
}

// A decimal u32: an optional "+", then at least one digit, nothing else.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The refresh rate of a word like "143.97*+": a 32-bit float rounded half away from zero, with
// NaN and negatives giving 0 and anything beyond the u32 range its maximum. The checks come before
// the cast because converting an out-of-range float to an integer is undefined.
std::uint32_t parse_rate(std::string_view word) {
  while (!word.empty() && (word.back() == '*' || word.back() == '+'))
    word.remove_suffix(1);
  std::string_view number = word;
  if (number.starts_with('+')) {
    number.remove_prefix(1);
    if (number.starts_with('+') || number.starts_with('-')) return 0;
  }
  float value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (number.empty() || end != number.data() + number.size()) return 0;
  // Out of range is an overflow to infinity or an underflow to zero; only a "-" (a negative
  // number or a negative exponent) leads to zero.
  if (ec == std::errc::result_out_of_range) {
    return number.find('-') == std::string_view::npos ? UINT32_MAX : 0;
  }
  if (ec != std::errc()) return 0;
  if (std::isnan(value)) return 0;
  const float rounded = std::round(value);
  if (rounded <= 0.0f) return 0;
  if (rounded >= 4294967296.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace

std::vector<DisplayInfo> parse_xrandr(std::string_view output) {
  std::vector<DisplayInfo> displays;
  for (const std::string& raw : paths::split_lines(output)) {
    const std::string_view line = base::text::trim_unicode_space(raw);
    if (line.find('*') == std::string_view::npos) continue;
    const auto parts = words(line);
    const std::string_view mode = parts.front();
    const auto x = mode.find('x');
    if (x == std::string_view::npos) continue;
    std::string_view height_text = mode.substr(x + 1);
    while (height_text.ends_with('i'))
      height_text.remove_suffix(1);
    const auto width = parse_u32(mode.substr(0, x));
    const auto height = parse_u32(height_text);
    if (!width || !height) continue;
    std::uint32_t rate = 0;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (parts[i].find('*') != std::string_view::npos) {
        rate = parse_rate(parts[i]);
        break;
      }
    }
    displays.push_back({*width, *height, rate});
  }
  return displays;
}

std::vector<DisplayInfo> detect_displays() {
  auto out = run_capture("xrandr", {"--current"});
  if (!out) return {};
  return parse_xrandr(*out);
}

}  // namespace machine
