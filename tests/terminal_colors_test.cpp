// When line mode colours a stream: the option first, then NO_COLOR, then
// whether the stream is a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "terminal/colors.h"

namespace {

TEST(Colors, TheOptionThenNoColorThenTheTerminalDecide) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int tty = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  const int piped = pipe_fds[1];

  const struct {
    ColorWhen when;
    int fd;
    const char* no_color;
    bool colors;
  } cases[] = {
      {ColorWhen::kAuto, tty, nullptr, true},     {ColorWhen::kAuto, piped, nullptr, false},
      {ColorWhen::kAuto, tty, "", true},          {ColorWhen::kAuto, tty, "1", false},
      {ColorWhen::kAuto, tty, "0", false},        {ColorWhen::kAlways, piped, nullptr, true},
      {ColorWhen::kAlways, tty, "1", true},       {ColorWhen::kNever, tty, nullptr, false},
      {ColorWhen::kNever, piped, nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColorsFor(c.when, c.fd, c.no_color), c.colors)
        << static_cast<int>(c.when) << " tty=" << (c.fd == tty)
        << " NO_COLOR=" << (c.no_color ? c.no_color : "(unset)");
  }
  close(tty);
  close(master);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
