#include "json/parser.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include "base/ascii_text.hpp"
#include "base/utf8.hpp"
#include "json/events.hpp"

namespace json {
namespace {

// Deeper nesting is refused so that a hostile text cannot exhaust the stack of the recursive
// reader (or of the recursive destruction of the value).
constexpr int kMaxDepth = 128;

bool is_ws(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A recursive-descent reader over one text that hands what it reads to a Handler. Strings cannot
// hold a raw line feed, so lines are counted only while skipping white space, which keeps every
// position cheap to know.
class Reader {
 public:
  Reader(std::string_view text, Handler& handler) : s_(text), h_(handler) {}

  // The offset just past the value.
  std::expected<std::size_t, Error> read_document() {
    skip_ws();
    auto v = read_value(0);
    if (!v) return std::unexpected(std::move(v.error()));
    return i_;
  }

 private:
  Position here() const { return {line_, i_ - line_start_ + 1}; }
  std::unexpected<Error> fail(std::string message) const {
    return std::unexpected(Error{std::move(message), here()});
  }
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }

  void skip_ws() {
    while (!at_end() && is_ws(peek())) {
      if (peek() == '\n') {
        ++line_;
        line_start_ = i_ + 1;
      }
      ++i_;
    }
  }

  std::expected<void, Error> read_value(int depth) {
    if (at_end()) return fail("EOF while parsing a value");
    const Position start = here();
    switch (peek()) {
      case '{':
        return read_object(depth, start);
      case '[':
        return read_array(depth, start);
      case '"': {
        auto s = read_string();
        if (!s) return std::unexpected(std::move(s.error()));
        h_.string(std::move(*s), start);
        return {};
      }
      case 't': {
        auto word = read_literal("true");
        if (word) h_.boolean(true, start);
        return word;
      }
      case 'f': {
        auto word = read_literal("false");
        if (word) h_.boolean(false, start);
        return word;
      }
      case 'n': {
        auto word = read_literal("null");
        if (word) h_.null_value(start);
        return word;
      }
      default:
        if (peek() == '-' || is_digit(peek())) {
          auto lexeme = read_number();
          if (!lexeme) return std::unexpected(std::move(lexeme.error()));
          h_.number(*lexeme, start);
          return {};
        }
        return fail("expected value");
    }
  }

  std::expected<void, Error> read_literal(std::string_view word) {
    for (char c : word) {
      if (at_end()) return fail("EOF while parsing a value");
      if (peek() != c) return fail("expected ident");
      ++i_;
    }
    return {};
  }

  std::expected<std::string_view, Error> read_number() {
    const std::size_t start = i_;
    if (peek() == '-') ++i_;
    if (at_end()) return fail("EOF while parsing a value");
    if (peek() == '0') {
      ++i_;
      if (!at_end() && is_digit(peek())) return fail("invalid number");
    } else if (is_digit(peek())) {
      while (!at_end() && is_digit(peek()))
        ++i_;
    } else {
      return fail("invalid number");
    }
    if (!at_end() && peek() == '.') {
      ++i_;
      if (at_end()) return fail("EOF while parsing a value");
      if (!is_digit(peek())) return fail("invalid number");
      while (!at_end() && is_digit(peek()))
        ++i_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++i_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
      if (at_end()) return fail("EOF while parsing a value");
      if (!is_digit(peek())) return fail("invalid number");
      while (!at_end() && is_digit(peek()))
        ++i_;
    }
    return s_.substr(start, i_ - start);
  }

  std::expected<std::uint32_t, Error> read_hex4() {
    std::uint32_t cp = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return fail("EOF while parsing a string");
      const int h = base::text::hex_digit_value(peek());
      if (h < 0) return fail("invalid escape");
      cp = cp * 16 + static_cast<std::uint32_t>(h);
      ++i_;
    }
    return cp;
  }

  // Reads the \u escape whose "\u" has been consumed; pairs a leading surrogate with the
  // trailing one that must follow it.
  std::expected<std::uint32_t, Error> read_unicode_escape() {
    const std::size_t escape_start = i_ - 2;
    auto first = read_hex4();
    if (!first) return first;
    const auto lone = [&] {
      i_ = escape_start;
      return fail("lone surrogate in hex escape");
    };
    if (*first >= 0xDC00 && *first <= 0xDFFF) return lone();
    if (*first < 0xD800 || *first > 0xDBFF) return *first;
    if (s_.substr(i_, 2) != "\\u") return lone();
    i_ += 2;
    auto second = read_hex4();
    if (!second) return second;
    if (*second < 0xDC00 || *second > 0xDFFF) return lone();
    return 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00);
  }

  std::expected<std::string, Error> read_string() {
    ++i_;  // the opening quotation mark
    std::string out;
    while (true) {
      if (at_end()) return fail("EOF while parsing a string");
      const char c = peek();
      const auto u = static_cast<unsigned char>(c);
      if (c == '"') {
        ++i_;
        return out;
      }
      if (u < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c == '\\') {
        ++i_;
        if (at_end()) return fail("EOF while parsing a string");
        const char e = peek();
        ++i_;
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            auto cp = read_unicode_escape();
            if (!cp) return std::unexpected(std::move(cp.error()));
            base::append_utf8(out, static_cast<char32_t>(*cp));
            break;
          }
          default:
            --i_;
            return fail("invalid escape");
        }
        continue;
      }
      if (u < 0x80) {
        out += c;
        ++i_;
        continue;
      }
      const std::size_t len = base::decode_utf8(s_.substr(i_)).length;
      if (len == 0) return fail("invalid UTF-8 in string");
      out.append(s_.substr(i_, len));
      i_ += len;
    }
  }

  std::expected<void, Error> read_array(int depth, Position start) {
    if (depth >= kMaxDepth) return fail("recursion limit exceeded");
    ++i_;
    h_.begin_array(start);
    skip_ws();
    if (!at_end() && peek() == ']') {
      ++i_;
      h_.end_array();
      return {};
    }
    while (true) {
      skip_ws();
      auto item = read_value(depth + 1);
      if (!item) return item;
      skip_ws();
      if (at_end()) return fail("EOF while parsing a list");
      if (peek() == ',') {
        ++i_;
        skip_ws();
        if (!at_end() && peek() == ']') return fail("trailing comma");
        continue;
      }
      if (peek() == ']') {
        ++i_;
        h_.end_array();
        return {};
      }
      return fail("expected `,` or `]`");
    }
  }

  std::expected<void, Error> read_object(int depth, Position start) {
    if (depth >= kMaxDepth) return fail("recursion limit exceeded");
    ++i_;
    h_.begin_object(start);
    skip_ws();
    if (!at_end() && peek() == '}') {
      ++i_;
      h_.end_object();
      return {};
    }
    while (true) {
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != '"') return fail("key must be a string");
      const Position key_position = here();
      auto key = read_string();
      if (!key) return std::unexpected(std::move(key.error()));
      h_.key(std::move(*key), key_position);
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != ':') return fail("expected `:`");
      ++i_;
      skip_ws();
      auto value = read_value(depth + 1);
      if (!value) return value;
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() == ',') {
        ++i_;
        skip_ws();
        if (!at_end() && peek() == '}') return fail("trailing comma");
        continue;
      }
      if (peek() == '}') {
        ++i_;
        h_.end_object();
        return {};
      }
      return fail("expected `,` or `}`");
    }
  }

  std::string_view s_;
  Handler& h_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
};

// Builds the tree of Values from a reader's pieces: the containers still open wait on a stack, and
// each finished value goes into the one on top (or becomes the root).
class TreeBuilder final : public Handler {
 public:
  Value take() { return std::move(root_); }

  void null_value(Position at) override { finish(Value::null(), at); }
  void boolean(bool value, Position at) override { finish(Value::from_bool(value), at); }
  void number(std::string_view lexeme, Position at) override {
    finish(Value::number(std::string(lexeme)), at);
  }
  void string(std::string&& value, Position at) override {
    finish(Value::string(std::move(value)), at);
  }
  void begin_array(Position at) override { open(Value::array({}), at); }
  void begin_object(Position at) override { open(Value::object({}), at); }
  void end_array() override { close(); }
  void end_object() override { close(); }
  void key(std::string&& name, Position at) override {
    Member m;
    m.key = std::move(name);
    m.key_position = at;
    open_.back().members.push_back(std::move(m));
  }

 private:
  void open(Value container, Position at) {
    container.position = at;
    open_.push_back(std::move(container));
  }
  void close() {
    Value done = std::move(open_.back());
    open_.pop_back();
    place(std::move(done));
  }
  void finish(Value v, Position at) {
    v.position = at;
    place(std::move(v));
  }
  void place(Value v) {
    if (open_.empty()) {
      root_ = std::move(v);
    } else if (open_.back().kind == Value::Kind::Array) {
      open_.back().items.push_back(std::move(v));
    } else {
      open_.back().members.back().value = std::move(v);
    }
  }

  std::vector<Value> open_;
  Value root_;
};

}  // namespace

Position position_of(std::string_view text, std::size_t offset) {
  Position p;
  std::size_t line_start = 0;
  for (std::size_t k = 0; k < offset && k < text.size(); ++k) {
    if (text[k] == '\n') {
      ++p.line;
      line_start = k + 1;
    }
  }
  p.column = offset - line_start + 1;
  return p;
}

std::expected<std::size_t, Error> read_prefix_events(std::string_view text, Handler& handler) {
  return Reader(text, handler).read_document();
}

std::expected<void, Error> read_events(std::string_view text, Handler& handler) {
  auto end = read_prefix_events(text, handler);
  if (!end) return std::unexpected(std::move(end.error()));
  return expect_only_whitespace(text, *end);
}

std::expected<Prefix, Error> parse_prefix(std::string_view text) {
  TreeBuilder tree;
  auto end = read_prefix_events(text, tree);
  if (!end) return std::unexpected(std::move(end.error()));
  return Prefix{tree.take(), *end};
}

std::expected<void, Error> expect_only_whitespace(std::string_view text, std::size_t offset) {
  for (std::size_t k = offset; k < text.size(); ++k) {
    if (!is_ws(text[k])) return std::unexpected(Error{"trailing characters", position_of(text, k)});
  }
  return {};
}

std::expected<Value, Error> parse(std::string_view text) {
  auto prefix = parse_prefix(text);
  if (!prefix) return std::unexpected(std::move(prefix.error()));
  if (auto rest = expect_only_whitespace(text, prefix->end); !rest) {
    return std::unexpected(std::move(rest.error()));
  }
  return std::move(prefix->value);
}

}  // namespace json
