#include "base/output_channel.h"

#include <unistd.h>

#include "base/fd_write.h"

void OutputChannel::Write(std::string_view text) {
  if (Failed()) return;
  // A stretch or more given whole goes out as it is, with no copy.
  if (buffer_.empty() && text.size() >= kOutputStretch) {
    err_ = WriteAll(fd_, text);
    return;
  }
  buffer_ += text;
  if (buffer_.size() >= kOutputStretch) (void)Flush();  // Failed() keeps the outcome
}

void OutputChannel::WriteNow(std::string_view text) {
  Write(text);
  (void)Flush();  // Failed() keeps the outcome
}

bool OutputChannel::Flush() {
  if (!Failed() && !buffer_.empty()) err_ = WriteAll(fd_, buffer_);
  buffer_.clear();
  return !Failed();
}

bool OutputChannel::IsTerminal() const {
  return isatty(fd_) == 1;
}

OutputChannel& StandardOutput() {
  static OutputChannel channel(STDOUT_FILENO);
  return channel;
}

OutputChannel& StandardError() {
  static OutputChannel channel(STDERR_FILENO);
  return channel;
}
