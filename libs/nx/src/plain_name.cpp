#include "plain_name.hpp"

#include <cstddef>

namespace nx::text {

std::optional<std::string_view> last_plain_name(std::string_view path) {
  // Walk back over empty and "." components; a "." that is the path's first component stands for
  // the current folder itself, which has no name.
  std::size_t end = path.size();
  while (end > 0) {
    std::size_t slash = path.rfind('/', end - 1);
    std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view component = path.substr(begin, end - begin);
    if (component.empty() || (component == "." && begin > 0)) {
      if (begin == 0) return std::nullopt;
      end = begin - 1;
      continue;
    }
    if (component == "." || component == "..") return std::nullopt;
    return component;
  }
  return std::nullopt;
}

}  // namespace nx::text
