#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/renderer.h"
#include "platform/signals.h"

namespace {

std::string ReadAll(int fd) {
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// A child process gets sig while a data change is held. It must go on to the
// end of the change, then restore the terminal and die of that signal.
void ExpectEndsAfterTheHold(int sig) {
  int out[2];
  int wake[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(wake), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(out[0]);
    termios modes{};
    InstallTerminalHandlers(-1, out[1], modes, wake[1]);  // no terminal: only the reset string
    {
      HeldSignals hold;
      kill(getpid(), sig);
      ssize_t n = write(out[1], "held|", 5);
      (void)n;
    }
    ssize_t n = write(out[1], "after", 5);
    (void)n;
    _exit(0);
  }
  close(out[1]);
  std::string got = ReadAll(out[0]);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(got, "held|" + std::string(kLeaveFullScreen)) << "signal " << sig;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig;
  close(wake[0]);
  close(wake[1]);
}

TEST(TerminalSignals, EndingSignalsWaitForTheHoldThenRestore) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ExpectEndsAfterTheHold(sig);
}

TEST(TerminalSignals, ResizeIsNotedAndWakesThePoll) {
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  termios modes{};
  InstallTerminalHandlers(-1, -1, modes, wake[1]);
  raise(SIGWINCH);
  RemoveTerminalHandlers();
  EXPECT_TRUE(TakeResized());
  EXPECT_FALSE(TakeResized());
  EXPECT_FALSE(TakeResumed());
  char byte = 0;
  EXPECT_EQ(read(wake[0], &byte, 1), 1);
  close(wake[0]);
  close(wake[1]);
}

}  // namespace
