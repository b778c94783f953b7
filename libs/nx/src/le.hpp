#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/ascii_text.hpp"

// Little-endian field access and locale-free number texts shared by the format readers.
namespace nx::detail {

inline std::uint32_t le32(const std::byte* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline std::uint64_t le64(const std::byte* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void put_le32(std::byte* p, std::uint32_t v) {
  std::memcpy(p, &v, 4);
}
inline void put_le64(std::byte* p, std::uint64_t v) {
  std::memcpy(p, &v, 8);
}

inline std::string dec(std::uint64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}
inline std::string dec_signed(std::int64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}
inline std::string hex(std::uint64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n, 16);
  return std::string(buf, r.ptr);
}

}  // namespace nx::detail
