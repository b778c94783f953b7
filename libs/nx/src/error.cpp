#include "nx/error.hpp"

#include <charconv>
#include <string>

namespace nx {

namespace {

std::string decimal(std::uint64_t n) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, end);
}

struct TextOf {
  std::string operator()(const NxError::Io& e) const { return "i/o error: " + e.error.text(); }
  std::string operator()(const NxError::Invalid& e) const { return e.message; }
  std::string operator()(const NxError::KeyFile& e) const {
    return "key file parse error at line " + decimal(e.line) + ": " + e.message;
  }
  std::string operator()(const NxError::CnmtXml& e) const {
    return "cnmt xml parse error: " + e.message;
  }
  std::string operator()(const NxError::Zip& e) const { return "zip error: " + e.message; }
  std::string operator()(const NxError::Cancelled&) const { return "conversion cancelled"; }
  std::string operator()(const NxError::NcaHashMismatch& e) const {
    return "nca hash verification failed for " + e.name + ": expected " + e.expected + "..., got " +
           e.got + "...";
  }
};

}  // namespace

std::string NxError::text() const {
  return std::visit(TextOf{}, value);
}

}  // namespace nx
