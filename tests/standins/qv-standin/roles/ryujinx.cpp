// The online engine Ryujinx Corvalis: `Ryujinx -r <data> [--fullscreen] --docked-mode
// --system-language <L> --system-region <R> <game>` to play, or `Ryujinx -r <data>` alone for
// the account login; started in its install folder. Records what it would read from the data
// folder. Its own verb:
//   account <text>   write <text> to <data>/corvalis_account.txt (the user signed in)
#include <fstream>

#include "standin.hpp"

namespace standin {

int run_ryujinx(Context& ctx) {
  Record& r = ctx.record;
  const std::vector<std::string>& a = ctx.args;
  std::optional<std::string> data;
  std::optional<std::string> language, region, game;
  bool fullscreen = false;
  bool docked = false;
  bool args_ok = a.size() >= 2 && a[0] == "-r";
  if (args_ok) data = a[1];
  for (std::size_t i = 2; args_ok && i < a.size(); ++i) {
    const bool has_value = i + 1 < a.size();
    if (a[i] == "--fullscreen") {
      fullscreen = true;
    } else if (a[i] == "--docked-mode") {
      docked = true;
    } else if (a[i] == "--system-language" && has_value) {
      language = a[++i];
    } else if (a[i] == "--system-region" && has_value) {
      region = a[++i];
    } else if (i + 1 == a.size() && !a[i].empty() && a[i][0] != '-') {
      game = a[i];
    } else {
      args_ok = false;
    }
  }
  // With a game every setting is given; without one nothing else is.
  if (game) {
    args_ok = args_ok && docked && language && region;
  } else {
    args_ok = args_ok && !fullscreen && !docked && !language && !region;
  }
  r.boolean("argsOk", args_ok);
  r.boolean("fullscreen", fullscreen);
  game ? r.text("game", *game) : r.null("game");
  language ? r.text("language", *language) : r.null("language");
  region ? r.text("region", *region) : r.null("region");

  const std::filesystem::path d = data.value_or("");
  if (data) {
    r.text("data", *data);
    r.file_text("updatesJson", d / "games" / "0100152000022000" / "updates.json");
    r.file_text("dlcJson", d / "games" / "0100152000022000" / "dlc.json");
    r.file_text("prodKeys", d / "system" / "prod.keys");
  } else {
    r.null("data");
  }
  ctx.write_record();
  if (!args_ok) {
    write_all(2,
              "usage: Ryujinx -r <data> [[--fullscreen] --docked-mode --system-language L "
              "--system-region R <game>]\n");
    return 2;
  }
  return ctx.run_script([&](const Verb& v) {
    if (v.name != "account") return false;
    std::ofstream(d / "corvalis_account.txt", std::ios::binary | std::ios::trunc) << v.rest;
    return true;
  });
}

}  // namespace standin
