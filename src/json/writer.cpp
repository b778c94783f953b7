#include "json/writer.hpp"

#include <charconv>
#include <cmath>

#include "json/escape.hpp"

namespace json {

void Writer::newline_indent(std::size_t depth) {
  out_ += '\n';
  out_.append(depth * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  if (f.count > 0) out_ += ',';
  ++f.count;
  if (style_ == Style::Pretty) newline_indent(stack_.size());
}

void Writer::close(char bracket) {
  const bool had_items = stack_.back().count > 0;
  stack_.pop_back();
  if (had_items && style_ == Style::Pretty) newline_indent(stack_.size());
  out_ += bracket;
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  stack_.push_back({true, 0});
}

void Writer::end_object() {
  close('}');
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  stack_.push_back({false, 0});
}

void Writer::end_array() {
  close(']');
}

void Writer::key(std::string_view name) {
  before_value();
  append_quoted(out_, name, charset_);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::unsigned_number(std::uint64_t n) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, r.ptr);
}

void Writer::signed_number(std::int64_t n) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, r.ptr);
}

void Writer::real(double n) {
  if (!std::isfinite(n)) {
    null();
    return;
  }
  before_value();
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, r.ptr);
}

void Writer::raw_number(std::string_view lexeme) {
  before_value();
  out_ += lexeme;
}

void Writer::string(std::string_view text) {
  before_value();
  append_quoted(out_, text, charset_);
}

void write_value(Writer& writer, const Value& value) {
  switch (value.kind) {
    case Value::Kind::Null:
      writer.null();
      break;
    case Value::Kind::Bool:
      writer.boolean(value.boolean);
      break;
    case Value::Kind::Number:
      writer.raw_number(value.text);
      break;
    case Value::Kind::String:
      writer.string(value.text);
      break;
    case Value::Kind::Array:
      writer.begin_array();
      for (const Value& item : value.items)
        write_value(writer, item);
      writer.end_array();
      break;
    case Value::Kind::Object:
      writer.begin_object();
      for (const Member& m : value.members) {
        writer.key(m.key);
        write_value(writer, m.value);
      }
      writer.end_object();
      break;
  }
}

std::string dump(const Value& value, Style style) {
  Writer w(style);
  write_value(w, value);
  return w.take();
}

}  // namespace json
