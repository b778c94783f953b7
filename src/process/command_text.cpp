#include "process/command_text.hpp"

#include <algorithm>
#include <vector>

#include "base/quote.hpp"

namespace process {

namespace {

std::string log_quoted(std::string_view text) {
  return base::text::quote_debug(text, base::text::QuoteStyle::Controls);
}

}  // namespace

std::string command_text(const process::SpawnSpec& spawn_spec) {
  std::string out;
  if (spawn_spec.cwd) {
    out += "cd ";
    out += log_quoted(spawn_spec.cwd->string());
    out += " && ";
  }
  // The entries the child actually gets: of two with one name, the later.
  std::vector<std::pair<std::string_view, std::string_view>> env;
  for (const auto& [name, value] : spawn_spec.env) {
    auto same = std::ranges::find(env, std::string_view(name), &decltype(env)::value_type::first);
    if (same != env.end()) {
      same->second = value;
    } else {
      env.emplace_back(name, value);
    }
  }
  std::ranges::sort(env, {}, &decltype(env)::value_type::first);
  for (const auto& [name, value] : env) {
    out += name;
    out += '=';
    out += log_quoted(value);
    out += ' ';
  }
  out += log_quoted(spawn_spec.program.string());
  for (const auto& arg : spawn_spec.args) {
    out += ' ';
    out += log_quoted(arg);
  }
  return out;
}

process::SpawnSpec masked_copy(const process::SpawnSpec& spawn_spec, std::string_view secret_arg,
                               std::string_view masked_arg) {
  process::SpawnSpec copy = spawn_spec;
  if (secret_arg.empty()) return copy;
  for (auto& arg : copy.args) {
    if (arg == secret_arg) arg = masked_arg;
  }
  return copy;
}

}  // namespace process
