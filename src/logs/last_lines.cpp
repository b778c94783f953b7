#include "logs/last_lines.hpp"

#include <deque>

namespace logs {

std::string last_lines(std::string_view text, std::size_t count) {
  // Walk the text once and keep only the last `count` line views, so a long log costs no more
  // memory than its tail.
  std::deque<std::string_view> kept;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = text.substr(start);
      start = text.size();
    } else {
      line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      start = end + 1;
    }
    if (count == 0) continue;
    if (kept.size() == count) kept.pop_front();
    kept.push_back(line);
  }
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '\n';
    out += kept[i];
  }
  return out;
}

}  // namespace logs
