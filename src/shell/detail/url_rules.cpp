#include "shell/detail/url_rules.hpp"

#include <glib.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii_text.hpp"

namespace shell {

namespace {

// `lower` is already lower case.
bool equal_ignoring_case(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && base::text::starts_with_ascii_ci(text, lower);
}

// The scheme and the host of a web URI, lower-cased, as a URI parser reads them; nothing for
// text that is not a valid absolute http or https URI with a host.
struct WebOrigin {
  std::string scheme;
  std::string host;
};

std::optional<WebOrigin> parse_web_uri(std::string_view url) {
  // A URI is printable ASCII; the parser lets spaces, control characters and raw bytes through.
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
      return std::nullopt;
    }
  }
  const std::string text(url);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
  if (uri == nullptr) {
    g_error_free(error);
    return std::nullopt;
  }
  WebOrigin origin;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  origin.scheme = base::text::ascii_lower(scheme ? scheme : "");
  origin.host = base::text::ascii_lower(host ? host : "");
  g_uri_unref(uri);
  if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
  if (origin.host.empty()) return std::nullopt;
  return origin;
}

// A pattern's scheme and host part: the text before "://", and the text after it up to the next
// "/" (or the end).
struct PatternOrigin {
  std::string_view scheme;
  std::string_view host;
};

std::optional<PatternOrigin> pattern_origin(std::string_view pattern) {
  const std::size_t separator = pattern.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  std::string_view rest = pattern.substr(separator + 3);
  return PatternOrigin{pattern.substr(0, separator), rest.substr(0, rest.find('/'))};
}

}  // namespace

bool page_url_allowed(std::string_view url, std::span<const std::string> patterns) {
  const auto origin = parse_web_uri(url);
  if (!origin) return false;
  for (const auto& pattern : patterns) {
    const auto allowed = pattern_origin(pattern);
    if (!allowed) continue;
    if (equal_ignoring_case(origin->scheme, allowed->scheme) &&
        matches_url_pattern(origin->host, allowed->host) && matches_url_pattern(url, pattern)) {
      return true;
    }
  }
  return false;
}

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
    if (base::text::starts_with_ascii_ci(url, scheme)) return true;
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
