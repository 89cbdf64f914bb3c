// The bench's own file work: it lays out a user file as a board would find it, and
// it is the floor each timed run stands beside, so that the floor starts one process
// as drav2 does and not three.
//
//   bench_files write SRC DST    DST emptied and written from SRC by one write
//   bench_files drop FILE        FILE synced, dropped from the page cache, read back
//   bench_files floor SRC DST    SRC read in 64 KiB pieces into a new DST, DST synced
//   bench_files inplace FILE     FILE read in 64 KiB stretches, each written back whole,
//                                one sync at the end
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kPiece = 64 * 1024;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_files: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

int Open(const char* path, int flags) {
  const int fd = open(path, flags | O_CLOEXEC, 0644);
  if (fd < 0) Fail(path);
  return fd;
}

void WriteAll(int fd, const uint8_t* data, size_t size, off_t at, const char* path) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(path);
    data += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
}

// Reads up to `size` bytes at `at`; fewer only at the end of the file.
size_t ReadSome(int fd, uint8_t* data, size_t size, off_t at, const char* path) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, data + got, size - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

void Sync(int fd, const char* path) {
  if (fdatasync(fd) != 0) Fail(path);
}

// A board that writes its user file in one go leaves it in large page-cache folios.
void WriteOnce(const char* src, const char* dst) {
  const int in = Open(src, O_RDONLY);
  struct stat st {};
  if (fstat(in, &st) != 0) Fail(src);
  std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
  if (ReadSome(in, data.data(), data.size(), 0, src) != data.size()) Fail(src);
  close(in);
  // Emptied and written again, not made anew: the file keeps its inode, so the
  // journal beside it still names it.
  const int out = Open(dst, O_WRONLY | O_CREAT | O_TRUNC);
  const ssize_t n = write(out, data.data(), data.size());
  if (n != static_cast<ssize_t>(data.size())) Fail(dst);
  Sync(out, dst);
  close(out);
}

// A file read back from the disk comes in as readahead makes it, in large folios too.
void DropAndReadBack(const char* path) {
  const int fd = Open(path, O_RDONLY);
  Sync(fd, path);
  errno = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  if (errno != 0) Fail(path);
  std::vector<uint8_t> piece(kPiece);
  for (off_t at = 0;; at += static_cast<off_t>(kPiece))
    if (ReadSome(fd, piece.data(), piece.size(), at, path) < piece.size()) break;
  close(fd);
}

void CopyAndSync(const char* src, const char* dst) {
  const int in = Open(src, O_RDONLY);
  const int out = Open(dst, O_WRONLY | O_CREAT | O_TRUNC);
  std::vector<uint8_t> piece(kPiece);
  for (off_t at = 0;; at += static_cast<off_t>(kPiece)) {
    const size_t got = ReadSome(in, piece.data(), piece.size(), at, src);
    WriteAll(out, piece.data(), got, at, dst);
    if (got < piece.size()) break;
  }
  Sync(out, dst);
  close(out);
  close(in);
}

void RewriteInPlace(const char* path) {
  const int fd = Open(path, O_RDWR);
  std::vector<uint8_t> piece(kPiece);
  for (off_t at = 0;; at += static_cast<off_t>(kPiece)) {
    const size_t got = ReadSome(fd, piece.data(), piece.size(), at, path);
    WriteAll(fd, piece.data(), got, at, path);
    if (got < piece.size()) break;
  }
  Sync(fd, path);
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "write" && argc == 4) {
    WriteOnce(argv[2], argv[3]);
  } else if (verb == "drop" && argc == 3) {
    DropAndReadBack(argv[2]);
  } else if (verb == "floor" && argc == 4) {
    CopyAndSync(argv[2], argv[3]);
  } else if (verb == "inplace" && argc == 3) {
    RewriteInPlace(argv[2]);
  } else {
    std::fprintf(stderr,
                 "usage: bench_files write SRC DST | drop FILE | floor SRC DST | inplace FILE\n");
    return 2;
  }
  return 0;
}
