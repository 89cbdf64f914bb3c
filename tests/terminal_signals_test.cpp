#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "base/signals.h"
#include "terminal/renderer.h"
#include "terminal/signal_handlers.h"
#include "tests/support/child.h"

namespace {

// What a handler writes on the way out: CAN, for a frame it may have cut short, then the leave
// string.
const std::string kWayOut = std::string(kCancel) + std::string(kLeaveFullScreen);

// A child process gets sig while a data change is held. It must go on to the
// end of the change, then restore the terminal and die of that signal.
void ExpectEndsAfterTheHold(int sig) {
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  ChildRun run;
  RunInChild(
      [&](int out) {
        termios modes{};
        InstallTerminalHandlers(-1, out, modes, wake[1], -1);  // no terminal: only the reset string
        {
          HeldSignals hold;
          kill(getpid(), sig);
          ssize_t n = write(out, "held|", 5);
          (void)n;
        }
        ssize_t n = write(out, "after", 5);
        (void)n;
      },
      &run);
  EXPECT_EQ(run.out, "held|" + kWayOut) << "signal " << sig;
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == sig) << "signal " << sig;
  close(wake[0]);
  close(wake[1]);
}

TEST(TerminalSignals, EndingSignalsWaitForTheHoldThenRestore) {
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                  SIGPIPE, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX})
    ExpectEndsAfterTheHold(sig);
  EXPECT_EQ(EndingSignals().size(), 14u + (SIGRTMAX - SIGRTMIN + 1));
}

// The signals a fault raises cannot wait: the terminal comes back, then the default action.
TEST(TerminalSignals, FatalSignalsRestoreAtOnce) {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    ChildRun run;
    RunInChild(
        [&](int out) {
          termios modes{};
          InstallTerminalHandlers(-1, out, modes, -1, -1);
          raise(sig);
        },
        &run);
    EXPECT_EQ(run.out, kWayOut) << "signal " << sig;
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == sig) << "signal " << sig;
  }
}

// Deep enough to use up any stack; the volatile keeps every frame.
volatile bool keep_going = true;
int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return keep_going ? Recurse(depth + 1) + frame[0] : 0;
}

TEST(TerminalSignals, AStackOverflowRestoresToo) {
  ChildRun run;
  RunInChild(
      [](int out) {
        termios modes{};
        InstallTerminalHandlers(-1, out, modes, -1, -1);
        _exit(Recurse(0));
      },
      &run);
  EXPECT_EQ(run.out, kWayOut);
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV) << run.status;
}

// nohup and background jobs start a program with some signals ignored; they stay so.
TEST(TerminalSignals, AnIgnoredSignalStaysIgnored) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGHUP, SIG_IGN);
    termios modes{};
    InstallTerminalHandlers(-1, -1, modes, -1, -1);
    {
      HeldSignals hold;
      raise(SIGHUP);
      if (PendingEndingSignal() != 0) _exit(3);  // an ignored one will end nothing
    }
    RemoveTerminalHandlers();
    _exit(signal(SIGHUP, SIG_DFL) == SIG_IGN ? 0 : 4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TerminalSignals, ResizeIsNotedAndWakesThePoll) {
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  termios modes{};
  InstallTerminalHandlers(-1, -1, modes, wake[1], -1);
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
