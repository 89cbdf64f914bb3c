// Entry point of drav2: the user-database editor, run from the BBS's main directory.
#include <cstdio>

int main() {
  std::fputs("drav2: the start-up sequence is not built yet.\n", stderr);
  return 1;
}
