#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/ascii_text.hpp"
#include "base/text.hpp"
#include "nx/firmware.hpp"

namespace nx::firmware {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view drop_byte_order_marks(std::string_view line) {
  while (line.starts_with(kByteOrderMark))
    line.remove_prefix(kByteOrderMark.size());
  return line;
}

// The comment starts at the first ";" or "#" and is cut before "=" is looked for, so a comment
// may itself hold "=".
std::string_view drop_comment(std::string_view line) {
  return line.substr(0, line.find_first_of(";#"));
}

}  // namespace

NxResult<std::optional<KeyEntry>> parse_key_line(std::string_view line, std::uint64_t line_number) {
  if (line_number == 1) line = drop_byte_order_marks(line);
  line = base::text::trim_unicode_space(drop_comment(line));
  if (line.empty()) return std::nullopt;

  auto fail = [&](const char* message) {
    return std::unexpected(NxError::key_file(line_number, message));
  };
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return fail("missing '=' separator");
  std::string_view name = base::text::trim_unicode_space(line.substr(0, equals));
  std::string_view value = base::text::trim_unicode_space(line.substr(equals + 1));
  if (name.empty()) return fail("empty key name");
  // The length is counted in bytes, so a value holding a multi-byte character may fail here
  // rather than as invalid hex.
  if (value.empty() || value.size() % 2 != 0) {
    return fail("key value must be non-empty hex with an even number of digits");
  }

  KeyEntry entry{std::string(name), {}};
  entry.value.reserve(value.size() / 2);
  for (std::size_t i = 0; i < value.size(); i += 2) {
    int high = base::text::hex_digit_value(value[i]);
    int low = base::text::hex_digit_value(value[i + 1]);
    if (high < 0 || low < 0) return fail("key value is not valid hex");
    entry.value.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return entry;
}

}  // namespace nx::firmware
