#include "i18n/locale.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "env_table.hpp"

namespace {

using Env = testing_support::EnvTable;
const auto lookup = testing_support::env_table;

struct LocaleCase {
  Env env;
  std::string language;
  std::string country;
};

TEST(DetectSystemLocale, PicksFirstUsableVariableAndSplitsIt) {
  const LocaleCase cases[] = {
      {{}, "", ""},
      {{{"LANG", "it_IT.UTF-8"}}, "it", "IT"},
      {{{"LANG", "de_CH.UTF-8"}}, "de", "CH"},
      {{{"LANG", "ca_ES@valencia"}}, "ca", "ES"},
      {{{"LANG", "ca_ES.UTF-8@valencia"}}, "ca", "ES"},
      {{{"LANG", "it"}}, "it", ""},
      {{{"LANG", "zh-Hant-TW"}}, "zh", "HANT"},
      {{{"LANG", "EN_us"}}, "en", "US"},
      {{{"LANG", "@euro"}}, "", ""},
      // "C" and "POSIX" exactly are skipped; "C.UTF-8" is a locale with language "c".
      {{{"LC_ALL", "C"}, {"LANG", "it_IT"}}, "it", "IT"},
      {{{"LC_ALL", "POSIX"}, {"LC_MESSAGES", "C"}, {"LANG", "fr_FR"}}, "fr", "FR"},
      {{{"LC_ALL", "C.UTF-8"}, {"LANG", "it_IT"}}, "c", ""},
      {{{"LC_ALL", "c"}, {"LANG", "it_IT"}}, "c", ""},
      // Order: LC_ALL, then LC_MESSAGES, then LANG.
      {{{"LC_MESSAGES", "en_US"}, {"LANG", "it_IT"}}, "en", "US"},
      {{{"LC_ALL", "pt_BR"}, {"LC_MESSAGES", "en_US"}, {"LANG", "it_IT"}}, "pt", "BR"},
      // Empty and non-UTF-8 values fall through to the next variable.
      {{{"LC_ALL", ""}, {"LANG", "it_IT"}}, "it", "IT"},
      {{{"LC_ALL", "it_\xff"}, {"LANG", "de_DE"}}, "de", "DE"},
  };
  for (const LocaleCase& c : cases) {
    std::string where;
    for (const auto& [k, v] : c.env)
      where += k + "=" + v + " ";
    SCOPED_TRACE(where);
    const i18n::SystemLocale locale = i18n::detect_system_locale(lookup(c.env));
    EXPECT_EQ(locale.language, c.language);
    EXPECT_EQ(locale.country, c.country);
  }
}

TEST(WantsItalian, SettingDecidesThenLocale) {
  struct Case {
    std::string ui;
    std::string lang;
    bool italian;
  };
  const Case cases[] = {
      {"auto", "it_IT.UTF-8", true}, {"auto", "de_CH.UTF-8", false}, {"auto", "en_SM", true},
      {"auto", "la_VA", true},       {"auto", "en_IT", true},        {"auto", "it", true},
      {"auto", "", false},           {"en", "it_IT.UTF-8", false},   {"it", "", true},
      {"IT", "en_US", false},        {"IT", "it_IT", true},          {"", "it_CH", true},
      {"En", "it_IT", true},         {"auto", "C.UTF-8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ui=" + c.ui + " LANG=" + c.lang);
    Env env;
    if (!c.lang.empty()) env["LANG"] = c.lang;
    EXPECT_EQ(i18n::wants_italian(c.ui, i18n::detect_system_locale(lookup(env))), c.italian);
  }
}

}  // namespace
