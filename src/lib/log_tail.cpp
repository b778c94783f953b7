#include "lib/log_tail.hpp"

#include <deque>
#include <nx/file_io.hpp>
#include <nx/utf8.hpp>

namespace lib {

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

std::optional<std::string> read_log_tail(const std::filesystem::path& path, std::size_t window) {
  auto tail = nx::read_regular_file_tail(path, window);
  if (!tail) return std::nullopt;
  std::string_view text = tail->bytes;
  if (tail->cut) {
    // The window starts inside a line, maybe inside a character: the text starts after the first
    // line feed, or, in a line longer than the window, at the first whole character.
    const std::size_t lf = text.find('\n');
    if (lf != std::string_view::npos) {
      text.remove_prefix(lf + 1);
    } else {
      while (!text.empty() && (static_cast<unsigned char>(text.front()) & 0xC0) == 0x80)
        text.remove_prefix(1);
    }
  }
  if (!nx::is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace lib
