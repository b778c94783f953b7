#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace testing_support {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorvan-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path`, creating the folders on the way.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The whole file, or the empty text when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The inode number of `path` (following a link), to tell one file from a copy of it; the test
// fails when there is nothing at `path`.
inline ino_t inode(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

// A path of exactly `length` bytes below the folder `dir` (a shorter path, by at least 2 bytes):
// `dir` followed by names of 200 bytes at most, none of them made, for a path longer than the
// system takes (PATH_MAX) with no name longer than it takes (NAME_MAX).
inline std::filesystem::path path_of_length(const std::filesystem::path& dir, std::size_t length) {
  std::filesystem::path path = dir;
  EXPECT_GE(length, path.native().size() + 2) << path;
  while (path.native().size() + 2 <= length) {
    const std::size_t room = length - path.native().size() - 1;  // after the "/"
    // A name never leaves room for a "/" alone.
    const std::size_t size = room <= 200 ? room : room == 201 ? 199 : 200;
    path /= std::string(size, 'x');
  }
  return path;
}

// The names of the entries of the folder `dir` (not of its sub-folders).
inline std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

}  // namespace testing_support
