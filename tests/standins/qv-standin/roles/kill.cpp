// The system tool `kill`, as the launcher runs it: `kill -TERM <pid>`. Sends SIGTERM with kill(2)
// and exits 0 (1 when the signal could not be sent). Its own verb:
//   fail      exit 1 at once without sending anything
#include <signal.h>
#include <unistd.h>

#include "standin.hpp"

namespace standin {

int run_kill(Context& ctx) {
  ctx.write_record();
  const int status = ctx.run_script([](const Verb& v) {
    if (v.name != "fail") return false;
    ::_exit(1);
  });
  if (status != 0) return status;
  if (ctx.args.size() != 2 || ctx.args[0] != "-TERM") {
    write_all(2, "usage: kill -TERM <pid>\n");
    return 2;
  }
  const long long pid = to_number(ctx.args[1], -1);
  if (pid <= 0) return 1;
  return ::kill(static_cast<pid_t>(pid), SIGTERM) == 0 ? 0 : 1;
}

}  // namespace standin
