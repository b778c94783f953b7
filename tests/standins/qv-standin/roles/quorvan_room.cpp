// The room server: `quorvan-room --room-name N --room-description D --port P --max-members M
// --preferred-game G --preferred-game-id I --log-file L [--password W]`. Records where its three
// standard streams lead ("stdio") and whether its arguments are those option pairs ("argsOk"),
// appends a line to the log file, runs its script and then stays until it is killed. A script
// `exit <n>` makes it end by itself.
#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "standin.hpp"

namespace standin {

namespace {

std::string link_of(int fd) {
  std::array<char, 4096> target{};
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
  return n < 0 ? std::string() : std::string(target.data(), static_cast<std::size_t>(n));
}

bool args_ok(const std::vector<std::string>& a) {
  static const char* const names[] = {"--room-name",   "--room-description", "--port",
                                      "--max-members", "--preferred-game",   "--preferred-game-id",
                                      "--log-file",    "--password"};
  if (a.size() != 14 && a.size() != 16) return false;
  for (std::size_t i = 0; i < a.size(); i += 2) {
    if (a[i] != names[i / 2]) return false;
  }
  return true;
}

}  // namespace

int run_quorvan_room(Context& ctx) {
  ctx.record.texts("stdio", {link_of(0), link_of(1), link_of(2)});
  const bool ok = args_ok(ctx.args);
  ctx.record.boolean("argsOk", ok);
  if (ok) {
    const std::string& log = ctx.args[13];
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd >= 0) {
      write_all(fd, "room server " + std::to_string(::getpid()) + " started\n");
      ::close(fd);
    }
  }
  ctx.write_record();
  if (!ok) {
    write_all(2, "usage: quorvan-room --room-name N ... --log-file L [--password W]\n");
    return 2;
  }
  // "exit" ends the server there, whatever its status; the end of the script does not.
  ctx.run_script([](const Verb& v) {
    if (v.name != "exit") return false;
    ::_exit(static_cast<int>(to_number(v.rest)));
  });
  while (true)
    ::pause();
}

}  // namespace standin
