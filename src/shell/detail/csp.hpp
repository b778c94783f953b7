#pragma once

#include <span>
#include <string>
#include <string_view>

namespace shell {

// The Content-Security-Policy header of an HTML document: the configured policy whose
// `script-src` directive (created when missing) holds 'self', then the hashes that apply to
// every document, then the document's own hashes. Other directives stay as configured.
std::string html_csp(std::string_view configured, std::span<const std::string> hashes,
                     std::span<const std::string> document_hashes);

}  // namespace shell
