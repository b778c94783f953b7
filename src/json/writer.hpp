#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/escape.hpp"
#include "json/value.hpp"

namespace json {

// Compact: no white space at all. Pretty: two spaces of indentation per level, `"key": value`,
// a nested object's or array's opening bracket on its key's line, every member and element on a
// line of its own, empty containers as {} and [], and no line feed after the last bracket.
enum class Style { Compact, Pretty };

// Builds one JSON text token by token, in memory; it cannot fail. Calls must form one value
// (inside an object, each value follows its key()). Strings and keys are quoted by the rules of
// `charset` (escape.hpp). Any thread; one writer per thread.
class Writer {
 public:
  explicit Writer(Style style, Charset charset = Charset::Utf8)
      : style_(style), charset_(charset) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void null();
  void boolean(bool b);
  // Any integer type but bool, in plain decimal.
  template <std::integral I>
  requires(!std::same_as<I, bool>) void number(I n) {
    if constexpr (std::is_signed_v<I>) {
      signed_number(n);
    } else {
      unsigned_number(n);
    }
  }
  // The shortest decimal text that reads back as `n` ("0.25", "1e+20"); JSON has no infinity or
  // NaN, so those are written as null.
  void real(double n);
  // Writes a number lexeme as it stands; it must be a valid JSON number.
  void raw_number(std::string_view lexeme);
  void string(std::string_view text);
  // An optional text or integer: its value, or null when there is none.
  void string_or_null(const std::optional<std::string>& text) {
    if (text) {
      string(*text);
    } else {
      null();
    }
  }
  template <std::integral I>
  void number_or_null(const std::optional<I>& n) {
    if (n) {
      number(*n);
    } else {
      null();
    }
  }

  // The text written so far.
  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  struct Frame {
    bool is_object = false;
    std::size_t count = 0;
  };

  void signed_number(std::int64_t n);
  void unsigned_number(std::uint64_t n);
  // Separator and line break before a new member or element (nothing after a key).
  void before_value();
  void newline_indent(std::size_t depth);
  void close(char bracket);

  Style style_;
  Charset charset_;
  std::string out_;
  std::vector<Frame> stack_;
  bool after_key_ = false;
};

// Any thread. Writes `value` (members in their stored order) to `writer`.
void write_value(Writer& writer, const Value& value);

// Any thread. `value` as a JSON text in the given style.
std::string dump(const Value& value, Style style);

}  // namespace json
