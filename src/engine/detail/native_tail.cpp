#include "engine/detail/native_tail.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_io.hpp"
#include "base/owned.hpp"
#include "base/utf8.hpp"
#include "logs/last_lines.hpp"
#include "process/process.hpp"

namespace engine {

namespace {

// Both files are opened as regular files only and without waiting: a FIFO in the place of either
// would hold the watcher, and with it the run's exit event, for ever; a device such as /dev/zero
// would be read without end.
void append_tail(const std::filesystem::path& runtime_log,
                 const std::filesystem::path& engine_log) {
  auto in_fd = base::open_regular_for_read(runtime_log);
  if (!in_fd) return;
  const base::OwnedFd in(*in_fd);
  std::string bytes;
  if (!process::read_to_end(in.get(), bytes)) return;
  if (!base::is_valid_utf8(bytes)) return;
  std::string tail = logs::last_lines(bytes, kNativeTailLines);
  tail += '\n';
  // A link at engine.log's name is not followed: the tail never lands outside the logs folder.
  auto out_fd =
      base::open_regular_for_write(engine_log, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666);
  if (!out_fd) return;
  const base::OwnedFd out(*out_fd);
  while (::write(out.get(), tail.data(), tail.size()) < 0 && errno == EINTR) {
  }
}

}  // namespace

void append_native_tail(const std::filesystem::path& runtime_log,
                        const std::filesystem::path& engine_log) {
  try {
    append_tail(runtime_log, engine_log);
  } catch (...) {
    // A log too large for the memory is skipped like an unreadable one: the watcher goes on to
    // report the exit.
  }
}

}  // namespace engine
