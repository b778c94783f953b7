#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// A place in a JSON text: 1-based line, and 1-based column counted in bytes.
struct Position {
  std::size_t line = 1;
  std::size_t column = 1;

  friend bool operator==(const Position&, const Position&) = default;
};

struct Member;

// One JSON value as it was read. Objects keep every member in order, repeated keys included, so
// a reader can refuse a key given twice; numbers keep the exact text they were written with, so
// a reader can tell 80 from 80.0 and 8e1.
struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  // The contents of a string, or the lexeme of a number.
  std::string text;
  std::vector<Value> items;
  std::vector<Member> members;
  // Where the value starts in the text it was read from; absent for values built in code.
  std::optional<Position> position;

  static Value null() { return {}; }
  static Value from_bool(bool b);
  // `lexeme` must be a JSON number as written in a text ("12", "-0", "8e1").
  static Value number(std::string lexeme);
  static Value string(std::string s);
  static Value array(std::vector<Value> items);
  static Value object(std::vector<Member> members);

  bool is_null() const { return kind == Kind::Null; }
  // The first member named `key`, or nullptr (for a non-object too).
  const Value* find(std::string_view key) const;
  // The last member named `key`, or nullptr: a reader that lets a repeated key override the
  // earlier ones, as most JSON readers do, looks its members up with this.
  const Value* find_last(std::string_view key) const;
};

struct Member {
  std::string key;
  Value value;
  // Where the key starts in the text it was read from.
  std::optional<Position> key_position;
};

}  // namespace json
