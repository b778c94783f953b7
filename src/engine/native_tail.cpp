#include "engine/native_tail.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <nx/utf8.hpp>

#include "process/fd.hpp"
#include "process/process.hpp"

namespace engine {

std::string last_lines(std::string_view text, std::size_t count) {
  // Only the last `count` line views are kept, whatever the size of the log.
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
      if (line.ends_with('\r')) line.remove_suffix(1);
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

void append_native_tail(const std::filesystem::path& runtime_log,
                        const std::filesystem::path& engine_log) {
  process::Fd in(::open(runtime_log.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return;
  std::string bytes;
  if (!process::read_to_end(in.get(), bytes)) return;  // a folder fails here with EISDIR
  if (!nx::is_valid_utf8(bytes)) return;
  std::string tail = last_lines(bytes, NATIVE_TAIL_LINES);
  tail += '\n';
  process::Fd out(::open(engine_log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!out) return;
  while (::write(out.get(), tail.data(), tail.size()) < 0 && errno == EINTR) {
  }
}

}  // namespace engine
