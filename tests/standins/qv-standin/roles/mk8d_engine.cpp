// The Lumenforge runtime `engine/mk8d-engine`: `--module-dir M --content-base B
// --content-update U [--content-dlc F]... [-f]`, with the sandbox's XDG folders in its
// environment. Its own verbs write the runtime log $XDG_DATA_HOME/lumenforge/log/suyu_log.txt:
//   log <text>            append <text> and a line feed
//   loghalf <text>        append <text> without a line feed
//   logtrunc              empty the log
//   lognlines <n>         append n numbered lines "line 1" ... "line n"
//   logcreate-after <ms>  wait, then create the log (empty) if it is missing
//   logfifo               put a FIFO in the log's place (whatever was there goes)
//   loglink <target>      put a symbolic link to <target> in the log's place
#include <sys/stat.h>

#include <fstream>

#include "standin.hpp"

namespace standin {

namespace {

namespace fs = std::filesystem;

fs::path data_home() {
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty()) return *xdg;
  return fs::path(env("HOME").value_or("/")) / ".local" / "share";
}

fs::path config_home() {
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty()) return *xdg;
  return fs::path(env("HOME").value_or("/")) / ".config";
}

// Removes whatever sits at the log's name, with the folders made on the way.
void clear_log_place(const fs::path& log) {
  std::error_code ec;
  fs::create_directories(log.parent_path(), ec);
  fs::remove(log, ec);
}

void append_log(const fs::path& log, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(log.parent_path(), ec);
  std::ofstream(log, std::ios::binary | std::ios::app) << bytes;
}

}  // namespace

int run_mk8d_engine(Context& ctx) {
  Record& r = ctx.record;
  const std::vector<std::string>& a = ctx.args;
  std::optional<std::string> module_dir, base, update;
  std::vector<std::string> dlc;
  bool fullscreen = false;
  bool args_ok = true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool has_value = i + 1 < a.size();
    if (a[i] == "-f") {
      fullscreen = true;
    } else if (a[i] == "--module-dir" && has_value) {
      module_dir = a[++i];
    } else if (a[i] == "--content-base" && has_value) {
      base = a[++i];
    } else if (a[i] == "--content-update" && has_value) {
      update = a[++i];
    } else if (a[i] == "--content-dlc" && has_value) {
      dlc.push_back(a[++i]);
    } else {
      args_ok = false;
    }
  }
  args_ok = args_ok && module_dir && base && update;
  r.boolean("argsOk", args_ok);
  r.boolean("fullscreen", fullscreen);
  r.texts("dlc", dlc);

  const fs::path log = data_home() / "lumenforge" / "log" / "suyu_log.txt";
  std::error_code ec;
  r.boolean("logExisted", fs::exists(log, ec));
  r.file_text("overlayIni", config_home() / "lumenforge" / "lumenforge_overlay.ini");
  ctx.write_record();
  if (!args_ok) {
    write_all(2,
              "usage: mk8d-engine --module-dir M --content-base B --content-update U "
              "[--content-dlc F]... [-f]\n");
    return 2;
  }

  return ctx.run_script([&](const Verb& v) {
    if (v.name == "log") {
      append_log(log, v.rest + "\n");
    } else if (v.name == "loghalf") {
      append_log(log, v.rest);
    } else if (v.name == "logtrunc") {
      std::ofstream(log, std::ios::binary | std::ios::trunc);
    } else if (v.name == "lognlines") {
      std::string lines;
      const long long n = to_number(v.rest);
      for (long long k = 1; k <= n; ++k)
        lines += "line " + std::to_string(k) + "\n";
      append_log(log, lines);
    } else if (v.name == "logcreate-after") {
      sleep_ms(static_cast<long>(to_number(v.rest)));
      append_log(log, "");
    } else if (v.name == "logfifo") {
      clear_log_place(log);
      ::mkfifo(log.c_str(), 0600);
    } else if (v.name == "loglink") {
      clear_log_place(log);
      std::error_code ec;
      fs::create_symlink(v.rest, log, ec);
    } else {
      return false;
    }
    return true;
  });
}

}  // namespace standin
