// A writer process for the atomic-write tests: writes `count` times to one file through
// base::write_file_atomically, each content `tag` repeated to `size` bytes and followed by the
// write's number, and exits 0 when every write succeeded. A failure prints its text and exits 1.
//   qv_atomic_writer <file> <tag> <count> <size>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/file_io.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: qv_atomic_writer <file> <tag> <count> <size>\n");
    return 2;
  }
  const std::string tag = argv[2];
  const long count = std::strtol(argv[3], nullptr, 10);
  const std::size_t size = std::strtoul(argv[4], nullptr, 10);
  std::string body;
  while (body.size() < size)
    body += tag;
  body.resize(size);
  for (long i = 0; i < count; ++i) {
    auto written = base::write_file_atomically(argv[1], body + ":" + std::to_string(i) + "\n");
    if (!written) {
      std::fprintf(stderr, "write %ld: %s\n", i, written.error().text().c_str());
      return 1;
    }
  }
  return 0;
}
