#include "discovery/detail/names.hpp"

#include "base/ascii_text.hpp"
#include "base/utf8.hpp"

namespace discovery {

namespace {

constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";

}  // namespace

std::string path_text(const std::filesystem::path& path) {
  return base::lossy_utf8(path.native());
}

std::string fold_for_match(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, kKelvinSign.size()) == kKelvinSign) {
      out.push_back('k');
      i += kKelvinSign.size();
    } else {
      out.push_back(base::text::ascii_lower(text[i]));
      ++i;
    }
  }
  return out;
}

bool has_extension(std::string_view file_name, std::string_view ext) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const auto actual = file_name.substr(dot + 1);
  if (actual.size() != ext.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    if (base::text::ascii_lower(actual[i]) != ext[i]) return false;
  }
  return true;
}

std::string last_component(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  while (!p.empty() && p.filename().empty() && p.has_relative_path())
    p = p.parent_path();
  return p.filename().native();
}

bool has_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

}  // namespace discovery
