#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sysenv/env.hpp"

namespace i18n {

// The system locale as the launcher reads it: `language` in lower case and `country` in upper
// case, either possibly empty.
struct SystemLocale {
  std::string language;
  std::string country;
};

// The locale of the first of LC_ALL, LC_MESSAGES and LANG that is set, valid UTF-8, not empty and
// neither "C" nor "POSIX"; empty fields when none is. Never fails. Any thread.
SystemLocale detect_system_locale(const sysenv::Lookup& env = sysenv::process);

// Whether Italian is to be active: `ui_language` "it" or "en" decides (case-sensitive); any other
// value defers to the locale (language "it", or country IT, SM or VA). Any thread.
bool wants_italian(std::string_view ui_language, const SystemLocale& locale);

}  // namespace i18n
