#include "i18n/placeholders.hpp"

namespace i18n {

std::string fill(std::string_view tmpl, std::initializer_list<Placeholder> values) {
  std::string out;
  out.reserve(tmpl.size());
  size_t pos = 0;
  while (pos < tmpl.size()) {
    const size_t open = tmpl.find('{', pos);
    if (open == std::string_view::npos) break;
    out.append(tmpl, pos, open - pos);
    // The name runs to the next "}"; another "{" before it means this brace is plain text.
    const size_t close = tmpl.find_first_of("{}", open + 1);
    const Placeholder* match = nullptr;
    if (close != std::string_view::npos && tmpl[close] == '}') {
      const std::string_view name = tmpl.substr(open + 1, close - open - 1);
      for (const Placeholder& value : values) {
        if (value.name == name) {
          match = &value;
          break;
        }
      }
    }
    if (match != nullptr) {
      out += match->value;
      pos = close + 1;
    } else {
      out += '{';
      pos = open + 1;
    }
  }
  out.append(tmpl, pos);
  return out;
}

}  // namespace i18n
