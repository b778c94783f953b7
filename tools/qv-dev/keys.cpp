// qv-dev keys <prod.keys>: the summary of a key file.
#include <cstdio>
#include <span>

#include "discovery/key_file.hpp"
#include "json/record.hpp"
#include "nx/firmware.hpp"
#include "subcommand.hpp"

namespace nx::firmware {

// Printed with these keys, in this order.
constexpr auto json_record(json::Tag<KeySummary>) {
  return json::record<KeySummary>(
      "KeySummary", json::Missing::Fail,
      json::Field{"missing_required", &KeySummary::missing_required},
      json::Field{"key_count", &KeySummary::key_count},
      json::Field{"max_key_generation", &KeySummary::max_key_generation},
      json::Field{"has_header_key", &KeySummary::has_header_key});
}

}  // namespace nx::firmware

namespace {

int run_keys(std::span<char* const> args) {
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
  std::puts(json::to_json(summary, json::Style::Compact).c_str());
  return 0;
}

const qvdev::Register register_keys(
    {"keys", "<prod.keys>", "prints the key count, newest generation and missing keys, as JSON",
     run_keys});

}  // namespace
