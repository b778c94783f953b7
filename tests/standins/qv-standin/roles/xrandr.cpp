// The system tool `xrandr`, as the launcher runs it: `xrandr --current`. Prints what the script
// says (the screen and output lines a test wants parsed).
#include "standin.hpp"

namespace standin {

int run_xrandr(Context& ctx) {
  const bool args_ok = ctx.args.size() == 1 && ctx.args[0] == "--current";
  ctx.record.boolean("argsOk", args_ok);
  ctx.write_record();
  if (!args_ok) {
    write_all(2, "usage: xrandr --current\n");
    return 2;
  }
  return ctx.run_script();
}

}  // namespace standin
