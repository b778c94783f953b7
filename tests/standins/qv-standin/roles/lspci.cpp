// The system tool `lspci`, as the launcher runs it: `lspci -mm -s <slot>`. Prints nothing unless
// the script says so. Its own verb:
//   device <slot> <text>   write <text> and a line feed to standard output when asked for <slot>
#include "standin.hpp"

namespace standin {

int run_lspci(Context& ctx) {
  const std::vector<std::string>& a = ctx.args;
  const bool args_ok = a.size() == 3 && a[0] == "-mm" && a[1] == "-s";
  ctx.record.boolean("argsOk", args_ok);
  ctx.write_record();
  if (!args_ok) {
    write_all(2, "usage: lspci -mm -s <slot>\n");
    return 2;
  }
  return ctx.run_script([&](const Verb& v) {
    if (v.name != "device") return false;
    const std::size_t space = v.rest.find(' ');
    if (v.rest.substr(0, space) == a[2] && space != std::string::npos) {
      write_all(1, v.rest.substr(space + 1) + "\n");
    }
    return true;
  });
}

}  // namespace standin
