// qv-dev: drives the launcher's backend from a terminal, without a window.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>

#include "launcher_start.hpp"
#include "subcommand.hpp"

namespace qvdev {

std::vector<Subcommand>& subcommands() {
  static std::vector<Subcommand> all;
  return all;
}

}  // namespace qvdev

namespace {

void print_help(std::FILE* out) {
  std::fputs("usage: qv-dev <subcommand> [arguments]\n\nsubcommands:\n", out);
  auto all = qvdev::subcommands();
  std::ranges::sort(all, {}, &qvdev::Subcommand::name);
  for (const auto& c : all) {
    std::fprintf(out, "  %.*s %.*s\n      %.*s\n", int(c.name.size()), c.name.data(),
                 int(c.usage.size()), c.usage.data(), int(c.summary.size()), c.summary.data());
  }
  // Said here because the driver is a developer's tool: a command run to try something out
  // changes the same files as the user's launcher unless the folder is set.
  std::fputs(
      "\ndata folder:\n"
      "  Every subcommand, invoke included, works on the data folder the launcher uses: the\n"
      "  user's real one ($XDG_DATA_HOME/quorvan, else ~/.local/share/quorvan) unless\n"
      "  QUORVAN_DATA_DIR names another. Set QUORVAN_DATA_DIR=<folder> to keep what it reads\n"
      "  and writes (settings, logs, mods, the engines' files) away from the user's own.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  std::span<char* const> args(argv + 1, argc > 0 ? argc - 1 : 0);
  if (args.empty()) {
    print_help(stderr);
    return 2;
  }
  std::string_view name = args[0];
  if (name == "--help" || name == "-h" || name == "help") {
    print_help(stdout);
    return 0;
  }
  for (const auto& c : qvdev::subcommands()) {
    if (c.name != name) continue;
    // Every subcommand starts up as the launcher does: data folder, base folders, launcher log,
    // settings and message language.
    if (const int failed = qvdev::start_like_launcher(); failed != 0) return failed;
    return c.run(args.subspan(1));
  }
  std::fprintf(stderr, "qv-dev: unknown subcommand '%s' (see qv-dev --help)\n", argv[1]);
  return 2;
}
