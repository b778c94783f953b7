#include "engine/native_tail.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nx/utf8.hpp>

#include "logs/last_lines.hpp"
#include "process/fd.hpp"
#include "process/process.hpp"

namespace engine {

void append_native_tail(const std::filesystem::path& runtime_log,
                        const std::filesystem::path& engine_log) {
  process::Fd in(::open(runtime_log.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return;
  std::string bytes;
  if (!process::read_to_end(in.get(), bytes)) return;  // a folder fails here with EISDIR
  if (!nx::is_valid_utf8(bytes)) return;
  std::string tail = logs::last_lines(bytes, NATIVE_TAIL_LINES);
  tail += '\n';
  process::Fd out(::open(engine_log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!out) return;
  while (::write(out.get(), tail.data(), tail.size()) < 0 && errno == EINTR) {
  }
}

}  // namespace engine
