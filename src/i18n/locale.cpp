#include "i18n/locale.hpp"

#include <cstdlib>

#include "base/ascii_text.hpp"
#include "base/utf8.hpp"

namespace i18n {
namespace {

// Locale names are ASCII; other bytes are kept as they are.
std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The first locale variable that names a real locale; "C" and "POSIX" (exactly) name none.
std::string chosen_locale_text(const sysenv::Lookup& env) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::optional<std::string> value = env(name);
    if (!value || value->empty() || !base::is_valid_utf8(*value)) continue;
    if (*value == "C" || *value == "POSIX") continue;
    return std::move(*value);
  }
  return {};
}

}  // namespace

SystemLocale detect_system_locale(const sysenv::Lookup& env) {
  const std::string chosen = chosen_locale_text(env);
  std::string_view text = chosen;
  // Encoding and modifier ("it_IT.UTF-8", "ca_ES@valencia") do not matter here.
  text = text.substr(0, text.find_first_of("@."));
  const size_t first = text.find_first_of("_-");
  SystemLocale locale;
  locale.language = base::text::ascii_lower(text.substr(0, first));
  if (first != std::string_view::npos) {
    const std::string_view rest = text.substr(first + 1);
    locale.country = ascii_upper(rest.substr(0, rest.find_first_of("_-")));
  }
  return locale;
}

bool wants_italian(std::string_view ui_language, const SystemLocale& locale) {
  if (ui_language == "it") return true;
  if (ui_language == "en") return false;
  return locale.language == "it" || locale.country == "IT" || locale.country == "SM" ||
         locale.country == "VA";
}

}  // namespace i18n
