/*
 * Repeats write or pwrite until the buffer is used up, since one call may take only part of it.
 * WriteAll and WriteAllAt hand their system call to a shared loop; WriteUntil has its own, which
 * also watches a deadline.
 */
#include "base/fd_write.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kFullWaitMs = 100;

template <typename WriteSome>
int WriteLoop(int fd, std::string_view data, WriteSome write_some, size_t* landed = nullptr) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write_some(data.data() + done, data.size() - done, done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      if (landed != nullptr) *landed = done;
    } else if (n == 0) {
      return ENOSPC;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd out{fd, POLLOUT, 0};
      // The result of poll is not needed: after room, a timeout or an error, the next write tells
      // what holds.
      poll(&out, 1, kFullWaitMs);
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

int WriteAll(int fd, std::string_view data) {
  return WriteLoop(fd, data,
                   [fd](const char* at, size_t size, size_t) { return write(fd, at, size); });
}

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int WriteUntil(int fd, std::string_view data, int64_t deadline_ms, size_t* landed) {
  size_t done = 0;
  if (landed != nullptr) *landed = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      if (landed != nullptr) *landed = done;
      continue;
    }
    if (n == 0) return ENOSPC;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    // Worked out again for each wait, so partial writes do not extend the deadline. It is looked
    // at only when the descriptor is full.
    const int64_t left = deadline_ms - MonotonicMs();
    if (left <= 0) return ETIMEDOUT;
    pollfd out{fd, POLLOUT, 0};
    poll(&out, 1, static_cast<int>(left));
  }
  return 0;
}

int WriteAllAt(int fd, std::string_view data, int64_t offset, size_t* landed) {
  if (landed != nullptr) *landed = 0;
  return WriteLoop(
      fd, data,
      [fd, offset](const char* at, size_t size, size_t done) {
        // The offset moves with done: a write at 100 that took 30 bytes goes on at 130.
        return pwrite(fd, at, size, offset + static_cast<int64_t>(done));
      },
      landed);
}
