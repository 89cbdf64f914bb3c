// makebbs DIR [USERS] [--no-index] [--seed N]: creates a BBS main directory for
// the demo, the tests and the benchmarks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/bbsgen/bbsgen.h"

int main(int argc, char** argv) {
  // A DIR that begins with '-' is an option typed first (makebbs --help), not a place.
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: makebbs DIR [USERS] [--no-index] [--seed N]\n");
    return 2;
  }
  BbsOptions options;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--no-index") {
      options.write_index = false;
    } else if (arg == "--seed" && i + 1 < argc) {
      options.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      options.users = std::atoi(arg.c_str());
    }
  }
  if (options.users < 0 || options.users > kMaxRecords) {
    std::fprintf(stderr, "makebbs: USERS must be 0 to %d\n", kMaxRecords);
    return 2;
  }
  return MakeBbs(argv[1], options) ? 0 : 1;
}
