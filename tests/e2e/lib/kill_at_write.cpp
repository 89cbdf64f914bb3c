// Preloaded into drav2 by tests/e2e/crash.sh: the process kills itself with SIGKILL,
// as a power cut would stop it, just before its write number DRAV2_KILL_SKIP (from 0)
// to a file whose name ends in DRAV2_KILL_FILE. Nothing else of the program changes.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int seen = 0;

bool Named(int fd, const char* file) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) return false;
  target[n] = '\0';
  const size_t a = static_cast<size_t>(n);
  const size_t b = std::strlen(file);
  return a >= b && std::strcmp(target + a - b, file) == 0;
}

void KillBefore(int fd) {
  const char* file = std::getenv("DRAV2_KILL_FILE");
  if (file == nullptr || !Named(fd, file)) return;
  const char* skip = std::getenv("DRAV2_KILL_SKIP");
  if (seen++ >= (skip == nullptr ? 0 : std::atoi(skip))) raise(SIGKILL);
}

using WriteAt = ssize_t (*)(int, const void*, size_t, off_t);

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  KillBefore(fd);
  static const auto real = reinterpret_cast<WriteAt>(dlsym(RTLD_NEXT, "pwrite"));
  return real(fd, buf, n, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) {
  KillBefore(fd);
  static const auto real = reinterpret_cast<WriteAt>(dlsym(RTLD_NEXT, "pwrite64"));
  return real(fd, buf, n, offset);
}
