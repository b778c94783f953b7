// The system tool `nvidia-smi`, as the launcher runs it:
// `nvidia-smi --query-gpu=driver_version --format=csv,noheader`. Prints what the script says.
#include "standin.hpp"

namespace standin {

int run_nvidia_smi(Context& ctx) {
  const std::vector<std::string>& a = ctx.args;
  const bool args_ok =
      a.size() == 2 && a[0] == "--query-gpu=driver_version" && a[1] == "--format=csv,noheader";
  ctx.record.boolean("argsOk", args_ok);
  ctx.write_record();
  if (!args_ok) {
    write_all(2, "usage: nvidia-smi --query-gpu=driver_version --format=csv,noheader\n");
    return 2;
  }
  return ctx.run_script();
}

}  // namespace standin
