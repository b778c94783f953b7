#pragma once

#include <nlohmann/json.hpp>

#include "json/value.hpp"

namespace json {

// Any thread. A value already parsed by nlohmann as a Value without positions. Such a value
// cannot show a key given twice (nlohmann keeps one), so readers that must refuse repeated keys
// should get their Value from json::parse instead. Numbers keep their kind: a floating-point
// value gets a lexeme with a fraction or an exponent, so integer fields refuse it.
Value from_nlohmann(const nlohmann::ordered_json& j);
Value from_nlohmann(const nlohmann::json& j);

}  // namespace json
