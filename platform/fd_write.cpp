/*
 * Pushes a whole buffer to a descriptor through one retry loop, at the current position or at a
 * given offset, and returns 0 or an errno value.
 */
#include "platform/fd_write.h"

#include <errno.h>
#include <poll.h>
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
      // Updated after each part, so after a failure the caller still knows how many bytes went
      // out.
      if (landed != nullptr) *landed = done;
    } else if (n == 0) {
      // A zero return sets no errno, and retrying it could spin forever.
      return ENOSPC;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd out{fd, POLLOUT, 0};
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

int WriteAllAt(int fd, std::string_view data, int64_t offset, size_t* landed) {
  if (landed != nullptr) *landed = 0;
  return WriteLoop(
      fd, data,
      [fd, offset](const char* at, size_t size, size_t done) {
        // With 10 bytes for offset 100 and 4 already written, the next call puts 6 at 104.
        return pwrite(fd, at, size, offset + static_cast<int64_t>(done));
      },
      landed);
}
