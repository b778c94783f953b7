#include "eden/detail/ini_lines.hpp"

#include "base/text.hpp"

namespace eden {

namespace {

bool is_blank(std::string_view line) {
  return base::text::trim_unicode_space(line).empty();
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> find_ini_section(
    const std::vector<std::string>& lines, std::string_view name) {
  for (std::size_t header = 0; header < lines.size(); ++header) {
    const std::string_view text = base::text::trim_unicode_space(lines[header]);
    if (text.size() != name.size() + 2 || !text.starts_with('[') || !text.ends_with(']') ||
        text.substr(1, name.size()) != name) {
      continue;
    }
    // The end test looks at the raw first character: an indented "[" does not end the section.
    std::size_t end = header + 1;
    while (end < lines.size() && !lines[end].starts_with('['))
      ++end;
    return std::pair{header, end};
  }
  return std::nullopt;
}

void set_ini_value(std::vector<std::string>& lines, std::string_view section, std::string_view key,
                   std::string_view value) {
  std::size_t begin = 0;
  std::size_t end = 0;
  if (auto found = find_ini_section(lines, section)) {
    begin = found->first + 1;
    end = found->second;
  } else {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back("[" + std::string(section) + "]");
    begin = end = lines.size();
  }

  const std::string default_prefix = std::string(key) + "\\default=";
  const std::string value_prefix = std::string(key) + "=";
  const std::string default_line = default_prefix + "false";
  const std::string value_line = value_prefix + std::string(value);
  bool seen_default = false;
  bool seen_value = false;
  for (std::size_t i = begin; i < end; ++i) {
    if (lines[i].starts_with(default_prefix)) {
      lines[i] = default_line;
      seen_default = true;
    } else if (lines[i].starts_with(value_prefix)) {
      lines[i] = value_line;
      seen_value = true;
    }
  }

  // New lines go after the section's last non-blank line, before the blank lines that separate
  // it from the next section.
  std::size_t at = end;
  while (at > begin && is_blank(lines[at - 1]))
    --at;
  std::vector<std::string> missing;
  if (!seen_default) missing.push_back(default_line);
  if (!seen_value) missing.push_back(value_line);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), missing.begin(), missing.end());
}

void set_ini_value(std::vector<std::string>& lines, std::string_view section, std::string_view key,
                   bool value) {
  set_ini_value(lines, section, key, std::string_view(value ? "true" : "false"));
}

void set_ini_value(std::vector<std::string>& lines, std::string_view section, std::string_view key,
                   std::uint32_t value) {
  set_ini_value(lines, section, key, std::string_view(std::to_string(value)));
}

void set_ini_value(std::vector<std::string>& lines, std::string_view section, std::string_view key,
                   std::uint8_t value) {
  set_ini_value(lines, section, key, static_cast<std::uint32_t>(value));
}

}  // namespace eden
