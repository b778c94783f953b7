#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace i18n {

// A value for one placeholder: `name` without its braces ("e" fills "{e}").
struct Placeholder {
  std::string_view name;
  std::string_view value;
};

// `tmpl` with every "{name}" of a supplied placeholder replaced by its value, in one pass over the
// template: a value that itself holds "{name}" is copied as it is, never filled in again.
// Placeholders not supplied stay in the text. Call it on the answer of `tr`. Any thread.
std::string fill(std::string_view tmpl, std::initializer_list<Placeholder> values);

}  // namespace i18n
