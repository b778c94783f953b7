#include "native/detail/progress_line.hpp"

#include <charconv>

namespace native {

namespace {

constexpr std::string_view kPrefix = "PROGRESS ";

// A decimal floating-point number filling the whole text, or 0.
double per_mille_fraction(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ec != std::errc{} || ptr != end) return 0;
  return value / 1000;
}

}  // namespace

std::optional<ProgressLine> parse_progress_line(std::string_view line) {
  if (!line.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = line.substr(kPrefix.size());
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos) return ProgressLine{per_mille_fraction(rest), {}};
  return ProgressLine{per_mille_fraction(rest.substr(0, space)),
                      std::string(rest.substr(space + 1))};
}

}  // namespace native
