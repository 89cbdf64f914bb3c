#include "startup/finish.h"

#include <unistd.h>

#include <cstdio>

#include "platform/terminal.h"

void FinishRun(const Console& console, int status, const std::function<void()>& restore_terminal,
               int out_fd, int err_fd) {
  const bool full_screen = console.Mode() == ConsoleMode::kFullScreen;
  restore_terminal();
  if (status == 2 || (full_screen && status == 0)) return;
  std::fflush(stdout);  // anything on standard output comes before the page
  PrintPageAsLines(console.Shown(),
                   LineTargets{out_fd, isatty(out_fd) == 1, err_fd, isatty(err_fd) == 1});
}
