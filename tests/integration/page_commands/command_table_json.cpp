// Prints the backend's command table as JSON,
// `[{"name": …, "runs": "main" | "task" | "pool", "args": [keys in decoding order]}]`, for the
// page's test of its commands (apps/launcher/tests/backend/commands.test.ts).
#include <cstdio>
#include <string>

#include "json/escape.hpp"
#include "lib/detail/command_table.hpp"

int main() {
  std::string out = "[";
  for (const lib::CommandSpec& command : lib::command_table()) {
    if (out.size() > 1) out += ",";
    out += "\n{\"name\":" + json::quote(command.name) +
           ",\"runs\":" + json::quote(lib::runs_name(command.runs)) + ",\"args\":[";
    bool first = true;
    for (std::string_view key : command.json_args) {
      if (key.empty()) continue;
      if (!first) out += ",";
      out += json::quote(key);
      first = false;
    }
    out += "]}";
  }
  out += "\n]\n";
  return std::fputs(out.c_str(), stdout) < 0 ? 1 : 0;
}
