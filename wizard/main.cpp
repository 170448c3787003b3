// The installer executable.
#include <cstdio>

int main() {
  std::fputs("setup: the installer cannot run yet\n", stderr);
  return 1;
}
