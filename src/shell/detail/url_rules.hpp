#pragma once

#include <span>
#include <string>
#include <string_view>

namespace shell {

// True when `url` matches `pattern`, where each "*" stands for any run of characters and every
// other character must match exactly.
bool matches_url_pattern(std::string_view url, std::string_view pattern);

// True when `url` matches one of `patterns`.
bool matches_any_url_pattern(std::string_view url, std::span<const std::string> patterns);

// True when the page may have `url` opened by the desktop: a valid absolute http or https URI
// with a host, whose scheme and host are those of one of `patterns` (judged on the parsed URI,
// so no text inside a path or user name can pass for the host) and whose whole text matches
// that pattern. The URI is then opened as it is, never as a file name.
bool page_url_allowed(std::string_view url, std::span<const std::string> patterns);

// True when a link to `url` that asks for a new window, or is clicked with Ctrl or Shift held,
// goes to the desktop's default application: its scheme is http, https, mailto or tel.
bool link_opens_externally(std::string_view url);

// True when `url` lies on `origin` ("quorvan://localhost"): the origin itself, or the origin
// followed by a path, query or fragment.
bool is_on_origin(std::string_view url, std::string_view origin);

}  // namespace shell
