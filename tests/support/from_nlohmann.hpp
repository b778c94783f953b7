#pragma once

// Tests only: nlohmann stays out of the shipped code, but tests use it as an independent reader
// and writer to check the launcher's own JSON layer against.

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "json/value.hpp"

namespace json {
namespace detail_nlohmann {

template <class Int>
std::string integer_text(Int n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

template <class J>
Value convert(const J& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::boolean:
      return Value::from_bool(j.template get<bool>());
    case nlohmann::json::value_t::number_integer:
      return Value::number(integer_text(j.template get<std::int64_t>()));
    case nlohmann::json::value_t::number_unsigned:
      return Value::number(integer_text(j.template get<std::uint64_t>()));
    case nlohmann::json::value_t::number_float: {
      // nlohmann writes a float with a fraction or an exponent ("80.0", "1e+20"); an infinite
      // or NaN value dumps as null, which is what it is as JSON.
      const std::string lexeme = j.dump();
      if (lexeme == "null") return Value::null();
      return Value::number(lexeme);
    }
    case nlohmann::json::value_t::string:
      return Value::string(j.template get<std::string>());
    case nlohmann::json::value_t::array: {
      std::vector<Value> items;
      items.reserve(j.size());
      for (const auto& item : j)
        items.push_back(convert(item));
      return Value::array(std::move(items));
    }
    case nlohmann::json::value_t::object: {
      std::vector<Member> members;
      members.reserve(j.size());
      for (auto it = j.begin(); it != j.end(); ++it) {
        members.push_back(Member{it.key(), convert(it.value()), std::nullopt});
      }
      return Value::object(std::move(members));
    }
    default:
      return Value::null();
  }
}

}  // namespace detail_nlohmann

// A value already parsed by nlohmann as a Value without positions. Such a value cannot show a
// key given twice (nlohmann keeps one). Numbers keep their kind: a floating-point value gets a
// lexeme with a fraction or an exponent, so integer fields refuse it.
inline Value from_nlohmann(const nlohmann::ordered_json& j) {
  return detail_nlohmann::convert(j);
}
inline Value from_nlohmann(const nlohmann::json& j) {
  return detail_nlohmann::convert(j);
}

}  // namespace json
