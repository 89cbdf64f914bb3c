#include "startup/finish.h"

#include <unistd.h>

#include "platform/terminal.h"

void FinishRun(const Console& console, int status, const std::function<void()>& restore_terminal,
               int fd) {
  const bool full_screen = console.Mode() == ConsoleMode::kFullScreen;
  restore_terminal();
  if (status == 2 || (full_screen && status == 0)) return;
  PrintPageAsLines(console.Shown(), fd, isatty(fd));
}
