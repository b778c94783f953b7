#pragma once

// Typed reading and writing of the launcher's own records. A record type describes itself once,
// by a function `json_record(json::Tag<T>)` found by argument-dependent lookup (declare it in the
// record's namespace):
//
//   constexpr auto json_record(json::Tag<Manifest>) {
//     return json::record<Manifest>("Manifest", json::Missing::Fail,
//                                   json::Field{"base", &Manifest::base}, ...);
//   }
//
// and an enum written as texts by `json_enum(json::Tag<E>)` returning json::enum_texts(...).
// Fields may be bool, unsigned integers (u8 to u64, range-checked), std::string,
// std::vector<T>, std::optional<T> (null or left out reads as empty, empty writes null, or is
// left out when its Field says Empty::Omit), described enums and described records. Answers that
// are only written may also hold signed integers and doubles (the shortest text that reads back
// as the value; infinity and NaN as null).

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/decode.hpp"
#include "json/error.hpp"
#include "json/parser.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace json {

template <class T>
struct Tag {};

// What writing does with an empty optional field: null, or no member at all.
enum class Empty { Null, Omit };

// One field of record R: its JSON key, the member that holds it and, for an optional member,
// how it is written when empty.
template <class R, class T>
struct Field {
  std::string_view key;
  T R::*member;
  Empty empty = Empty::Null;
};

template <class R, class... Ts>
struct RecordInfo {
  std::string_view name;  // "Settings": errors call it "struct Settings"
  Missing missing;
  std::tuple<Field<R, Ts>...> fields;
};

// The description of record R: its type name, what a left-out field does, its fields in order.
template <class R, class... Ts>
constexpr RecordInfo<R, Ts...> record(std::string_view name, Missing missing,
                                      Field<R, Ts>... fields) {
  return {name, missing, std::tuple<Field<R, Ts>...>(fields...)};
}

template <class E>
struct EnumText {
  std::string_view text;
  E value;
};

template <class E, std::size_t N>
struct EnumInfo {
  std::string_view name;
  std::array<EnumText<E>, N> texts;
};

// The description of enum E: its type name and the JSON text of every value.
template <class E, class... Texts>
constexpr EnumInfo<E, sizeof...(Texts)> enum_texts(std::string_view name, Texts... texts) {
  return {name, {texts...}};
}

template <class T>
concept DescribedRecord = requires {
  json_record(Tag<T>{});
};

template <class T>
concept DescribedEnum = std::is_enum_v<T> && requires {
  json_enum(Tag<T>{});
};

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
constexpr std::string_view unsigned_name() {
  if constexpr (sizeof(T) == 1) return "u8";
  if constexpr (sizeof(T) == 2) return "u16";
  if constexpr (sizeof(T) == 4) return "u32";
  return "u64";
}

template <class T>
inline constexpr bool kUnsupported = false;

template <class E>
std::string expected_variants(const auto& info) {
  std::string out = "one of ";
  for (std::size_t i = 0; i < info.texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += info.texts[i].text;
    out += '`';
  }
  return out;
}

}  // namespace detail

// Any thread. Reads `v` into `out` by the rules of T (see the top of this file). On failure
// `out` may be partly written; callers that keep it read into a copy (from_value does).
template <class T>
[[nodiscard]] std::expected<void, Error> decode_into(const Value& v, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    auto b = read_bool(v);
    if (!b) return std::unexpected(std::move(b.error()));
    out = *b;
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    auto n = read_unsigned(v, std::numeric_limits<T>::max(), detail::unsigned_name<T>());
    if (!n) return std::unexpected(std::move(n.error()));
    out = static_cast<T>(*n);
  } else if constexpr (std::is_same_v<T, std::string>) {
    auto s = read_string(v);
    if (!s) return std::unexpected(std::move(s.error()));
    out = std::move(*s);
  } else if constexpr (detail::IsVector<T>::value) {
    if (v.kind != Value::Kind::Array) return std::unexpected(invalid_type(v, "a sequence"));
    T items(v.items.size());
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      if (auto r = decode_into(v.items[i], items[i]); !r) return r;
    }
    out = std::move(items);
  } else if constexpr (detail::IsOptional<T>::value) {
    if (v.is_null()) {
      out.reset();
    } else {
      typename T::value_type inner{};
      if (auto r = decode_into(v, inner); !r) return r;
      out = std::move(inner);
    }
  } else if constexpr (DescribedEnum<T>) {
    constexpr auto info = json_enum(Tag<T>{});
    if (v.kind != Value::Kind::String) {
      return std::unexpected(invalid_type(v, "enum " + std::string(info.name)));
    }
    for (const auto& t : info.texts) {
      if (t.text == v.text) {
        out = t.value;
        return {};
      }
    }
    return std::unexpected(
        Error{"unknown variant `" + v.text + "`, expected " + detail::expected_variants<T>(info),
              v.position});
  } else if constexpr (DescribedRecord<T>) {
    static constexpr auto info = json_record(Tag<T>{});
    static constexpr auto keys = std::apply(
        [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
        info.fields);
    return read_record(
        v, info.name, keys, info.missing, [&out](std::size_t index, const Value& field) {
          std::expected<void, Error> result;
          std::size_t i = 0;
          std::apply(
              [&](const auto&... f) {
                ((i++ == index ? (void)(result = decode_into(field, out.*(f.member))) : (void)0),
                 ...);
              },
              info.fields);
          return result;
        });
  } else {
    static_assert(detail::kUnsupported<T>, "type has no JSON reading");
  }
  return {};
}

// Any thread. A T read from `v`, starting from T's default value, so that fields left out keep
// their defaults.
template <class T>
[[nodiscard]] std::expected<T, Error> from_value(const Value& v) {
  T out{};
  if (auto r = decode_into(v, out); !r) return std::unexpected(std::move(r.error()));
  return out;
}

template <class T>
void encode(Writer& w, const T& value);

namespace detail {

template <class R, class T>
void encode_field(Writer& w, const R& record, const Field<R, T>& field) {
  const T& member = record.*(field.member);
  if constexpr (IsOptional<T>::value) {
    if (!member && field.empty == Empty::Omit) return;
  }
  w.key(field.key);
  encode(w, member);
}

}  // namespace detail

// Any thread. Writes `value` to `w`: a record as an object with its fields in their order, an
// enum as its text, an empty optional as null (or, as a field that says so, not at all).
template <class T>
void encode(Writer& w, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    w.boolean(value);
  } else if constexpr (std::is_integral_v<T>) {
    w.number(value);
  } else if constexpr (std::is_same_v<T, double>) {
    w.real(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.string(value);
  } else if constexpr (detail::IsVector<T>::value) {
    w.begin_array();
    for (const auto& item : value)
      encode(w, item);
    w.end_array();
  } else if constexpr (detail::IsOptional<T>::value) {
    if (value) {
      encode(w, *value);
    } else {
      w.null();
    }
  } else if constexpr (DescribedEnum<T>) {
    constexpr auto info = json_enum(Tag<T>{});
    for (const auto& t : info.texts) {
      if (t.value == value) {
        w.string(t.text);
        return;
      }
    }
    w.null();  // not reached for a value listed in the description
  } else if constexpr (DescribedRecord<T>) {
    static constexpr auto info = json_record(Tag<T>{});
    w.begin_object();
    std::apply([&](const auto&... f) { (detail::encode_field(w, value, f), ...); }, info.fields);
    w.end_object();
  } else {
    static_assert(detail::kUnsupported<T>, "type has no JSON writing");
  }
}

// Any thread. `value` as a JSON text in the given style, its strings quoted by `charset`.
template <class T>
std::string to_json(const T& value, Style style, Charset charset = Charset::Utf8) {
  Writer w(style, charset);
  encode(w, value);
  return w.take();
}

}  // namespace json
