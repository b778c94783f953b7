#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Little helpers to lay out PFS0 bytes by hand in the tests and to hold them in a fresh folder.
namespace pfs0_test {

using Bytes = std::vector<std::byte>;

inline void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.push_back(std::byte(v >> (8 * i)));
}
inline void put64(Bytes& b, std::uint64_t v) {
  for (int i = 0; i < 8; ++i)
    b.push_back(std::byte(v >> (8 * i)));
}
inline void put(Bytes& b, std::string_view s) {
  for (char c : s)
    b.push_back(std::byte(c));
}

struct Record {
  std::uint64_t offset;
  std::uint64_t size;
  std::uint32_t name_offset;
};

// A PFS0 image: header fields, records, string table and `data_len` data bytes (value 0xAB).
inline Bytes image(std::uint32_t count, std::uint32_t table_size,
                   const std::vector<Record>& records, std::string_view table, std::size_t data_len,
                   std::string_view magic = "PFS0") {
  Bytes b;
  put(b, magic);
  put32(b, count);
  put32(b, table_size);
  put32(b, 0);
  for (const Record& r : records) {
    put64(b, r.offset);
    put64(b, r.size);
    put32(b, r.name_offset);
    put32(b, 0);
  }
  put(b, table);
  b.insert(b.end(), data_len, std::byte{0xAB});
  return b;
}

// A fresh folder for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qv-nx-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const Bytes& bytes) const {
    std::filesystem::path p = path_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }

 private:
  std::filesystem::path path_;
};

inline Bytes read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  Bytes b(s.size());
  std::memcpy(b.data(), s.data(), s.size());
  return b;
}

}  // namespace pfs0_test
