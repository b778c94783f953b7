#include <cstdio>

int main() {
  std::fputs("Quorvan: the window is not built yet.\n", stderr);
  return 0;
}
