#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "standin.hpp"

namespace standin {

namespace {

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

std::optional<std::string> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void Record::key(std::string_view k) {
  if (!body_.empty()) body_ += ',';
  append_quoted(body_, k);
  body_ += ':';
}

void Record::text(std::string_view k, std::string_view value) {
  key(k);
  append_quoted(body_, value);
}

void Record::null(std::string_view k) {
  key(k);
  body_ += "null";
}

void Record::boolean(std::string_view k, bool value) {
  key(k);
  body_ += value ? "true" : "false";
}

void Record::number(std::string_view k, long long value) {
  key(k);
  body_ += std::to_string(value);
}

void Record::texts(std::string_view k, const std::vector<std::string>& values) {
  key(k);
  body_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) body_ += ',';
    append_quoted(body_, values[i]);
  }
  body_ += ']';
}

void Record::numbers(std::string_view k, const std::vector<long long>& values) {
  key(k);
  body_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) body_ += ',';
    body_ += std::to_string(values[i]);
  }
  body_ += ']';
}

void Record::file_text(std::string_view k, const std::filesystem::path& path) {
  auto bytes = read_bytes(path);
  if (bytes) {
    text(k, *bytes);
  } else {
    null(k);
  }
}

void Record::file_hex(std::string_view k, const std::filesystem::path& path) {
  auto bytes = read_bytes(path);
  if (!bytes) return null(k);
  std::string hex;
  for (unsigned char c : *bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  text(k, hex);
}

void Record::raw(std::string_view k, std::string_view json) {
  key(k);
  body_ += json;
}

void Context::write_record() {
  std::string line = record.json() + "\n";
  const std::filesystem::path path = folder / (name + ".record");
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  write_all(fd, line);
  ::close(fd);
}

}  // namespace standin
