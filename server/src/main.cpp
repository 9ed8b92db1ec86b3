/*
 * Prints a notice to stderr and exits with status 1.
 */
#include <cstdio>

int main() {
  std::fputs("ormela-server: the server frame is not built yet\n", stderr);
  return 1;
}
