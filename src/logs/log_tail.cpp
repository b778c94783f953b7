#include "logs/log_tail.hpp"

#include "base/file_io.hpp"
#include "base/utf8.hpp"

namespace logs {

std::optional<std::string> read_log_tail(const std::filesystem::path& path, std::size_t window) {
  auto tail = base::read_regular_file_tail(path, window);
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
  if (!base::is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace logs
