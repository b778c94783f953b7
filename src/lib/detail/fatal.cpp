#include "lib/detail/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace lib {

void fatal(std::string_view what) {
  std::fprintf(stderr, "Quorvan: fatal error: %.*s\n", int(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace lib
