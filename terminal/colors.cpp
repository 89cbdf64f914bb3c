/*
 * Settles the colour question in order: a fixed choice returns first, so NO_COLOR and the terminal
 * check count only for kAuto.
 */
#include "terminal/colors.h"

#include <unistd.h>

#include <cstdlib>

bool ColorsFor(ColorWhen when, int fd, const char* no_color) {
  switch (when) {
    case ColorWhen::kAlways:
      return true;
    case ColorWhen::kNever:
      return false;
    case ColorWhen::kAuto:
      break;
  }
  if (no_color != nullptr && *no_color != '\0') return false;
  return isatty(fd) == 1;
}

bool ColorsFor(ColorWhen when, int fd) {
  return ColorsFor(when, fd, std::getenv("NO_COLOR"));
}
