#include "shell/url_rules.hpp"

#include <array>
#include <vector>

namespace shell {

namespace {

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool matches_url_pattern(std::string_view url, std::string_view pattern) {
  // Greedy matching with backtracking to the last star: linear in practice, and never
  // exponential however many stars the pattern holds.
  size_t u = 0, p = 0;
  size_t star = std::string_view::npos, star_u = 0;
  while (u < url.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_u = u;
    } else if (p < pattern.size() && pattern[p] == url[u]) {
      ++p;
      ++u;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      u = ++star_u;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

bool matches_any_url_pattern(std::string_view url, std::span<const std::string> patterns) {
  for (const auto& pattern : patterns) {
    if (matches_url_pattern(url, pattern)) return true;
  }
  return false;
}

bool link_opens_externally(std::string_view url) {
  // Schemes are case-insensitive; "http:" must not also admit "https-foo:" and the like, so the
  // colon is part of each prefix.
  static constexpr std::array<std::string_view, 4> schemes{"http:", "https:", "mailto:", "tel:"};
  for (auto scheme : schemes) {
    if (starts_with_ignoring_case(url, scheme)) return true;
  }
  return false;
}

bool is_on_origin(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return false;
  if (url.size() == origin.size()) return true;
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace shell
