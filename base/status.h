#pragma once
// The outcome of a step that can fail, in every layer: ok, or the failure as the
// clause that says it, without its ending ("Read from USERFILE.DAT failed at
// record 12"). [[nodiscard]], like the other result types, so the compiler finds
// a dropped one.

#include <string>
#include <utility>

class [[nodiscard]] Status {
 public:
  Status() = default;  // ok
  // REQUIRES: text is not empty.
  static Status Failure(std::string text) {
    Status status;
    status.failure_ = std::move(text);
    return status;
  }
  bool ok() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }

 private:
  std::string failure_;
};
