// The Lumenforge runtime's setup tool `lumenforge-setup`: `--base B --update U --keys K
// --firmware F [--dlc D]... [--patch P]...`, started in the runtime's folder with the sandbox's
// XDG folders and LUMENFORGE_APP_NAME in its environment. Its own verb:
//   build <engineVersion> [<update>]  leave what a successful build leaves in
//                                     $XDG_DATA_HOME/$LUMENFORGE_APP_NAME/module: the image
//                                     librecompiled_image.so and module.json with the two texts
// Progress lines and failure reasons come from the shared out/err verbs.
#include <unistd.h>

#include <fstream>

#include "standin.hpp"

namespace standin {

namespace {

namespace fs = std::filesystem;

// A JSON string of plain text (the stand-in's own values hold no control characters).
std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Exits with 1 when the environment names no sandbox.
void build(const std::string& rest) {
  const auto data = env("XDG_DATA_HOME");
  const auto app = env("LUMENFORGE_APP_NAME");
  if (!data || !app) {
    write_all(2, "lumenforge-setup: no sandbox in the environment\n");
    ::_exit(1);
  }
  const std::size_t space = rest.find(' ');
  const std::string version = rest.substr(0, space);
  const std::string update = space == std::string::npos ? "" : rest.substr(space + 1);
  const fs::path module = fs::path(*data) / *app / "module";
  std::error_code ec;
  fs::create_directories(module, ec);
  std::ofstream(module / "librecompiled_image.so", std::ios::binary | std::ios::trunc) << "ELF";
  std::ofstream(module / "module.json", std::ios::binary | std::ios::trunc)
      << "{\"engineVersion\":" << json_text(version) << ",\"update\":" << json_text(update)
      << "}\n";
}

}  // namespace

int run_lumenforge_setup(Context& ctx) {
  Record& r = ctx.record;
  const std::vector<std::string>& a = ctx.args;
  std::optional<std::string> base, update, keys, firmware;
  std::vector<std::string> dlc, patches;
  bool args_ok = true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i + 1 >= a.size()) {
      args_ok = false;
    } else if (a[i] == "--base") {
      base = a[++i];
    } else if (a[i] == "--update") {
      update = a[++i];
    } else if (a[i] == "--keys") {
      keys = a[++i];
    } else if (a[i] == "--firmware") {
      firmware = a[++i];
    } else if (a[i] == "--dlc") {
      dlc.push_back(a[++i]);
    } else if (a[i] == "--patch") {
      patches.push_back(a[++i]);
    } else {
      args_ok = false;
    }
  }
  args_ok = args_ok && base && update && keys && firmware;
  r.boolean("argsOk", args_ok);
  r.texts("dlc", dlc);
  r.texts("patches", patches);
  ctx.write_record();
  if (!args_ok) {
    write_all(2,
              "usage: lumenforge-setup --base B --update U --keys K --firmware F [--dlc D]... "
              "[--patch P]...\n");
    return 2;
  }

  return ctx.run_script([](const Verb& v) {
    if (v.name != "build") return false;
    build(v.rest);
    return true;
  });
}

}  // namespace standin
