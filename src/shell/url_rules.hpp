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

// True when a link to `url` that asks for a new window, or is clicked with Ctrl or Shift held,
// goes to the desktop's default application: its scheme is http, https, mailto or tel.
bool link_opens_externally(std::string_view url);

// True when `url` lies on `origin` ("quorvan://localhost"): the origin itself, or the origin
// followed by a path, query or fragment.
bool is_on_origin(std::string_view url, std::string_view origin);

}  // namespace shell
