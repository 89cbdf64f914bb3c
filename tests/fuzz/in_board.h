// The fuzz targets' way into their board directory.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// The program reads its configuration from the current directory: each input
// runs inside the board, and libFuzzer's own relative paths stay as they were.
class InBoard {
 public:
  explicit InBoard(const std::string& dir) : back_(open(".", O_RDONLY | O_DIRECTORY)) {
    if (back_ < 0 || chdir(dir.c_str()) != 0) std::abort();
  }
  ~InBoard() {
    if (fchdir(back_) != 0) std::abort();
    close(back_);
  }
  InBoard(const InBoard&) = delete;
  InBoard& operator=(const InBoard&) = delete;

 private:
  int back_;
};
