#include "json/value.hpp"

#include <utility>

namespace json {

Value Value::from_bool(bool b) {
  Value v;
  v.kind = Kind::Bool;
  v.boolean = b;
  return v;
}

Value Value::number(std::string lexeme) {
  Value v;
  v.kind = Kind::Number;
  v.text = std::move(lexeme);
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.kind = Kind::String;
  v.text = std::move(s);
  return v;
}

Value Value::array(std::vector<Value> items) {
  Value v;
  v.kind = Kind::Array;
  v.items = std::move(items);
  return v;
}

Value Value::object(std::vector<Member> members) {
  Value v;
  v.kind = Kind::Object;
  v.members = std::move(members);
  return v;
}

const Value* Value::find(std::string_view key) const {
  for (const Member& m : members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

const Value* Value::find_last(std::string_view key) const {
  for (auto m = members.rbegin(); m != members.rend(); ++m) {
    if (m->key == key) return &m->value;
  }
  return nullptr;
}

}  // namespace json
