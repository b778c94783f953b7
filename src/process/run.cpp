#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "process/process.hpp"

namespace process {

bool read_to_end(int fd, std::string& out) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

std::expected<Finished, SpawnError> run_to_end(SpawnSpec spawn_spec) {
  spawn_spec.stdout_mode = Output::Pipe;
  spawn_spec.stderr_mode = Output::Pipe;
  auto child = spawn(spawn_spec);
  if (!child) return std::unexpected(child.error());

  Finished finished;
  base::OwnedFd streams[2] = {child->take_stdout(), child->take_stderr()};
  std::string* sinks[2] = {&finished.out, &finished.err};
  // Both pipes are read as data arrives, so a child that fills one while we would be blocked on
  // the other never stalls.
  for (;;) {
    pollfd fds[2];
    nfds_t count = 0;
    int which[2];
    for (int i = 0; i < 2; ++i) {
      if (!streams[i]) continue;
      fds[count] = {streams[i].get(), POLLIN, 0};
      which[count++] = i;
    }
    if (count == 0) break;
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (fds[k].revents == 0) continue;
      char buffer[8192];
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[which[k]]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        streams[which[k]].reset();
      }
    }
  }
  auto status = child->wait();
  // A failed wait leaves the status unknown; report it as neither an exit code nor a signal.
  if (status) finished.status = *status;
  return finished;
}

}  // namespace process
