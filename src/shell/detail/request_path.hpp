#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace shell {

// `text` with every valid %XX escape replaced by its byte; other '%' signs stay as they are.
std::string percent_decode(std::string_view text);

// The key of the embedded file that answers a request for `raw_path` on the application's
// origin: one trailing "/" removed and percent escapes decoded, then the path itself, the path
// with ".html", the path with "/index.html", and last "/index.html". `exists` tells whether a
// key is in the table. Any thread.
std::string resolve_request_path(std::string_view raw_path,
                                 const std::function<bool(std::string_view)>& exists);

// The Content-Type of a served file, chosen by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace shell
