// Preloaded into one run by the bench (LD_PRELOAD): counts the run's fdatasync and
// fsync calls and writes the count to the file COUNT_SYNCS_TO names as it exits.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> syncs{0};

template <typename Call>
Call Next(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void WriteCount() {
  const char* to = std::getenv("COUNT_SYNCS_TO");
  if (to == nullptr) return;
  if (FILE* out = std::fopen(to, "w")) {
    std::fprintf(out, "%d\n", syncs.load());
    std::fclose(out);
  }
}

}  // namespace

extern "C" int fdatasync(int fd) {
  static const auto next = Next<int (*)(int)>("fdatasync");
  ++syncs;
  return next(fd);
}

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  ++syncs;
  return next(fd);
}
