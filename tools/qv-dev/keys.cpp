// qv-dev keys <prod.keys>: the summary of a key file.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <nx/firmware.hpp>
#include <span>

#include "discovery/key_file.hpp"
#include "subcommand.hpp"

namespace {

int run(std::span<char* const> args) {
  if (args.size() != 1) {
    std::fputs("usage: qv-dev keys <prod.keys>\n", stderr);
    return 2;
  }
  auto keys = discovery::read_key_file(args[0]);
  if (!keys) {
    std::fprintf(stderr, "%s\n", keys.error().c_str());
    return 1;
  }
  nx::firmware::KeySummary summary = nx::firmware::summarize_keys(*keys);
  nlohmann::ordered_json out = {{"missing_required", summary.missing_required},
                                {"key_count", summary.key_count},
                                {"max_key_generation", summary.max_key_generation},
                                {"has_header_key", summary.has_header_key}};
  std::puts(out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
  return 0;
}

const qvdev::Register registration(
    {"keys", "<prod.keys>", "prints the key count, newest generation and missing keys, as JSON",
     run});

}  // namespace
