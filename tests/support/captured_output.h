#pragma once
// A file that stands for standard output or standard error, and the program's
// output channel over it; or the channel over /dev/full, whose every write fails.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/output_channel.h"

class CapturedOutput {
 public:
  explicit CapturedOutput(const char* path = nullptr)
      : fd_(path != nullptr ? open(path, O_WRONLY | O_CLOEXEC) : UnnamedFile()), channel_(fd_) {
    if (fd_ < 0) throw std::runtime_error("no file for the captured output");
  }
  ~CapturedOutput() { close(fd_); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  OutputChannel& channel() { return channel_; }
  int fd() const { return fd_; }
  // Everything written so far; what the channel still gathers is written first.
  std::string Text() {
    (void)channel_.Flush();  // a test of a failure reads the channel, not this
    std::string text;
    char buf[4096];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd_, buf, sizeof buf, at);
      if (n <= 0) return text;
      text.append(buf, static_cast<size_t>(n));
      at += n;
    }
  }

 private:
  static int UnnamedFile() {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return -1;
    const int fd = dup(fileno(file));
    std::fclose(file);
    return fd;
  }

  int fd_;
  OutputChannel channel_;
};
