// The Emulator engine: `quorvan-engine [-f] [-m <join>] <base>`, started in its own folder with
// QUORVAN_USER_DIR naming the emulator user folder. Records what it would read from there.
#include "standin.hpp"

namespace standin {

int run_quorvan_engine(Context& ctx) {
  Record& r = ctx.record;
  const std::vector<std::string>& a = ctx.args;
  std::size_t i = 0;
  bool fullscreen = false;
  std::optional<std::string> join;
  if (i < a.size() && a[i] == "-f") {
    fullscreen = true;
    ++i;
  }
  if (i + 1 < a.size() && a[i] == "-m") {
    join = a[i + 1];
    i += 2;
  }
  const bool args_ok = i + 1 == a.size() && !a[i].empty() && a[i][0] != '-';
  r.boolean("argsOk", args_ok);
  r.boolean("fullscreen", fullscreen);
  if (join) {
    r.text("join", *join);
  } else {
    r.null("join");
  }
  if (args_ok) {
    r.text("base", a[i]);
  } else {
    r.null("base");
  }

  const std::filesystem::path user = env("QUORVAN_USER_DIR").value_or("");
  if (user.empty()) {
    r.null("sdl2Config");
    r.null("splitIps");
    r.boolean("losslessDll", false);
  } else {
    r.file_text("sdl2Config", user / "config" / "sdl2-config.ini");
    r.file_hex("splitIps", user / "load" / "0100152000022000" / "Quorvan 60fps split-screen" /
                               "exefs" / "158C0C7399AABD7BF83795C2EF3484C7.ips");
    std::error_code ec;
    r.boolean("losslessDll",
              std::filesystem::is_regular_file(user / "lossless" / "Lossless.dll", ec));
  }
  ctx.write_record();
  if (!args_ok) {
    write_all(2, "usage: quorvan-engine [-f] [-m <join>] <base>\n");
    return 2;
  }
  return ctx.run_script();
}

}  // namespace standin
