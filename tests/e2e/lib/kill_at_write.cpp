// Preloaded into drav2 by tests/e2e/crash.sh: the process kills itself with SIGKILL,
// as a power cut would stop it, just before its write number DRAV2_KILL_SKIP (from 0)
// to a file whose name ends in DRAV2_KILL_FILE. Nothing else of the program changes.
// With DRAV2_KILL_SIGNAL it sends itself that signal instead and the write goes on,
// and each write to a file whose name ends in DRAV2_FAIL_FILE fails (EIO): a change
// that fails while an ending signal is pending.
#include <dlfcn.h>
#include <errno.h>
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

// False when the write is to fail.
bool KillBefore(int fd) {
  const char* fail = std::getenv("DRAV2_FAIL_FILE");
  const char* file = std::getenv("DRAV2_KILL_FILE");
  if (file != nullptr && Named(fd, file)) {
    const char* skip = std::getenv("DRAV2_KILL_SKIP");
    const char* sig = std::getenv("DRAV2_KILL_SIGNAL");
    const int at = skip == nullptr ? 0 : std::atoi(skip);
    const int n = seen++;
    if (sig == nullptr && n >= at) raise(SIGKILL);
    if (sig != nullptr && n == at) raise(std::atoi(sig));  // once: the write goes on
  }
  if (fail == nullptr || !Named(fd, fail)) return true;
  errno = EIO;
  return false;
}

using WriteAt = ssize_t (*)(int, const void*, size_t, off_t);

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  if (!KillBefore(fd)) return -1;
  static const auto real = reinterpret_cast<WriteAt>(dlsym(RTLD_NEXT, "pwrite"));
  return real(fd, buf, n, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) {
  if (!KillBefore(fd)) return -1;
  static const auto real = reinterpret_cast<WriteAt>(dlsym(RTLD_NEXT, "pwrite64"));
  return real(fd, buf, n, offset);
}
