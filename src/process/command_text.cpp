#include "process/command_text.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace process {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view s) {
  const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  if (b(1) < low || b(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  }
  return length;
}

void append_hex_escape(std::string& out, const char* format, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

}  // namespace

std::string quote_for_log(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    const std::size_t length = utf8_sequence_length(text);
    if (length == 0) {
      append_hex_escape(out, "\\x%02x", c);
      text.remove_prefix(1);
      continue;
    }
    if (length == 1) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\0':
          out += "\\0";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            append_hex_escape(out, "\\u{%x}", c);
          } else {
            out += static_cast<char>(c);
          }
      }
    } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F) {
      // U+0080 to U+009F: the C1 control characters.
      append_hex_escape(out, "\\u{%x}", static_cast<unsigned char>(text[1]));
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  out += '"';
  return out;
}

std::string command_text(const process::SpawnSpec& spawn_spec) {
  std::string out;
  if (spawn_spec.cwd) {
    out += "cd ";
    out += quote_for_log(spawn_spec.cwd->string());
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
    out += quote_for_log(value);
    out += ' ';
  }
  out += quote_for_log(spawn_spec.program.string());
  for (const auto& arg : spawn_spec.args) {
    out += ' ';
    out += quote_for_log(arg);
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
