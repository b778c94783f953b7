#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"

// The engines' output protocol: which output lines are structured reports, and how a report is
// relayed to the page.
namespace engine {

// The marker that starts a structured line.
inline constexpr std::string_view kStructuredMarker = "QV> ";

// Any thread. The JSON value of a structured line: `line` starts with exactly "QV> " and the rest
// is one JSON value with only spaces or tabs around it. nullopt for every other line (no marker,
// "QV>" without its space, broken JSON, text after the value, nesting deeper than the JSON
// reader's bound).
std::optional<json::Value> parse_structured_line(std::string_view line);

// Any thread. `value` as compact JSON as the page receives it: object keys in ascending byte
// order, and of a key given twice the last value; numbers as they were written.
std::string relay_json(const json::Value& value);

}  // namespace engine
