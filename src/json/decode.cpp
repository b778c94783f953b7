#include "json/decode.hpp"

#include <charconv>
#include <vector>

#include "json/escape.hpp"

namespace json {
namespace {

bool is_float_lexeme(std::string_view lexeme) {
  return lexeme.find_first_of(".eE") != std::string_view::npos;
}

std::string backticked(std::string_view kind, std::string_view text) {
  std::string out(kind);
  out += " `";
  out += text;
  out += '`';
  return out;
}

}  // namespace

std::string describe(const Value& found) {
  switch (found.kind) {
    case Value::Kind::Null:
      return "null";
    case Value::Kind::Bool:
      return backticked("boolean", found.boolean ? "true" : "false");
    case Value::Kind::Number:
      return backticked(is_float_lexeme(found.text) ? "floating point" : "integer", found.text);
    case Value::Kind::String:
      return "string " + quote(found.text);
    case Value::Kind::Array:
      return "sequence";
    case Value::Kind::Object:
      return "map";
  }
  return "value";
}

Error invalid_type(const Value& found, std::string_view expected) {
  return {"invalid type: " + describe(found) + ", expected " + std::string(expected),
          found.position};
}

Error invalid_value(const Value& found, std::string_view expected) {
  return {"invalid value: " + describe(found) + ", expected " + std::string(expected),
          found.position};
}

std::expected<std::uint64_t, Error> read_unsigned(const Value& v, std::uint64_t max,
                                                  std::string_view expected) {
  if (v.kind != Value::Kind::Number || is_float_lexeme(v.text)) {
    return std::unexpected(invalid_type(v, expected));
  }
  std::string_view digits = v.text;
  if (!digits.empty() && digits.front() == '-') {
    // A minus sign is allowed only on zero: "-0" is the number 0.
    if (digits.find_first_not_of('0', 1) != std::string_view::npos) {
      return std::unexpected(invalid_value(v, expected));
    }
    return 0;
  }
  std::uint64_t n = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || n > max) {
    return std::unexpected(invalid_value(v, expected));
  }
  return n;
}

std::expected<bool, Error> read_bool(const Value& v) {
  if (v.kind != Value::Kind::Bool) return std::unexpected(invalid_type(v, "a boolean"));
  return v.boolean;
}

std::expected<std::string, Error> read_string(const Value& v) {
  if (v.kind != Value::Kind::String) return std::unexpected(invalid_type(v, "a string"));
  return v.text;
}

std::expected<void, Error> read_record(const Value& v, std::string_view name,
                                       std::span<const std::string_view> keys, Missing missing,
                                       const FieldReader& read_field) {
  const std::string struct_name = "struct " + std::string(name);
  if (v.kind == Value::Kind::Array) {
    const bool too_many = v.items.size() > keys.size();
    const bool too_few = missing == Missing::Fail && v.items.size() < keys.size();
    if (too_many || too_few) {
      const char* bound = missing == Missing::Fail ? "" : "at most ";
      return std::unexpected(Error{"invalid length " + std::to_string(v.items.size()) +
                                       ", expected " + struct_name + " with " + bound +
                                       std::to_string(keys.size()) + " elements",
                                   too_many ? v.items[keys.size()].position : v.position});
    }
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      if (auto r = read_field(i, v.items[i]); !r) return r;
    }
    return {};
  }
  if (v.kind != Value::Kind::Object) return std::unexpected(invalid_type(v, struct_name));

  std::vector<bool> seen(keys.size(), false);
  for (const Member& m : v.members) {
    std::size_t index = 0;
    while (index < keys.size() && keys[index] != m.key)
      ++index;
    if (index == keys.size()) continue;
    if (seen[index]) {
      return std::unexpected(Error{"duplicate field `" + m.key + "`", m.key_position});
    }
    seen[index] = true;
    if (auto r = read_field(index, m.value); !r) return r;
  }
  if (missing == Missing::Fail) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!seen[i]) {
        return std::unexpected(Error{"missing field `" + std::string(keys[i]) + "`", v.position});
      }
    }
  }
  return {};
}

}  // namespace json
