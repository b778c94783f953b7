#include "ascii_text.hpp"

namespace nx::text {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ends_with_ascii_ci(std::string_view text, std::string_view lower_suffix) {
  if (text.size() < lower_suffix.size()) return false;
  return ascii_lower(text.substr(text.size() - lower_suffix.size())) == lower_suffix;
}

}  // namespace nx::text
