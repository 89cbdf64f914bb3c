#pragma once
// Standard output and standard error as the program writes them: every row, page
// and stream goes through one of these, so every write is checked in one place.
// Text is gathered into stretches, so a long listing takes one write call a
// stretch rather than one a line.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kOutputStretch = 64 * 1024;

class OutputChannel {
 public:
  explicit OutputChannel(int fd) : fd_(fd) {}
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;

  // Gathers text and writes out a full stretch (a stretch or more given while nothing
  // is gathered goes out at once, uncopied). After a failed write nothing more
  // is written: what follows it would be out of order or cut.
  void Write(std::string_view text);
  // Write, then Flush: for a message that must show before what comes next.
  void WriteNow(std::string_view text);
  // Writes out everything gathered; false when this or any earlier write failed.
  [[nodiscard]] bool Flush();
  bool Failed() const { return err_ != 0; }
  int fd() const { return fd_; }
  bool IsTerminal() const;

 private:
  int fd_;
  int err_ = 0;  // errno of the first write that failed
  std::string buffer_;
};

// The program's own two channels, over file descriptors 1 and 2.
OutputChannel& StandardOutput();
OutputChannel& StandardError();
