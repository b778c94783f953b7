#include "bench_common.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void die(const char* what) {
  std::perror(what);
  std::exit(1);
}

void write_all(int fd, const void* p, std::size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t w = ::write(fd, c, n);
    if (w <= 0) die("write");
    c += w;
    n -= std::size_t(w);
  }
}

std::vector<unsigned char> slurp(const fs::path& p) {
  std::vector<unsigned char> data(fs::file_size(p));
  int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) die("open");
  std::size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::pread(fd, data.data() + got, data.size() - got, off_t(got));
    if (n <= 0) die("read");
    got += std::size_t(n);
  }
  ::close(fd);
  return data;
}

}  // namespace bench
