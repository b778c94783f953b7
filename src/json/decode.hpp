#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "json/error.hpp"
#include "json/value.hpp"

namespace json {

// How a record treats a field that its input leaves out.
enum class Missing {
  Default,  // the field keeps the value it had (the record's default)
  Fail,     // the read fails ("missing field"); an array form must then hold every field
};

// Any thread. What a value is, for error texts: "null", "boolean `true`", "integer `5`",
// "floating point `80.0`", "string \"x\"", "sequence" or "map".
std::string describe(const Value& found);

// Any thread. "invalid type: <found>, expected <expected>", at the value's position.
Error invalid_type(const Value& found, std::string_view expected);

// Any thread. "invalid value: <found>, expected <expected>", at the value's position.
Error invalid_value(const Value& found, std::string_view expected);

// Any thread. A number written without fraction and exponent, from 0 to `max` ("-0" reads as
// 0). `expected` names the type in errors ("u32").
[[nodiscard]] std::expected<std::uint64_t, Error> read_unsigned(const Value& v, std::uint64_t max,
                                                                std::string_view expected);

// Any thread. true or false only.
[[nodiscard]] std::expected<bool, Error> read_bool(const Value& v);

// Any thread. A JSON string only (null fails).
[[nodiscard]] std::expected<std::string, Error> read_string(const Value& v);

// Reads the field with this index (into the caller's record) from this value.
using FieldReader = std::function<std::expected<void, Error>(std::size_t index, const Value&)>;

// Any thread. Reads a record named "struct <name>" whose fields are `keys`, in order. The value
// must be an object or an array. An object's members are taken in order; keys are compared
// exactly, an unknown key is skipped with its value, a known key given twice fails ("duplicate
// field"). An array gives the field values in order; more values than fields fail. The first
// field that `read_field` refuses ends the read with its error.
[[nodiscard]] std::expected<void, Error> read_record(const Value& v, std::string_view name,
                                                     std::span<const std::string_view> keys,
                                                     Missing missing,
                                                     const FieldReader& read_field);

}  // namespace json
