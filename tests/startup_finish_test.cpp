/*
 * Checks how FinishRun ends a run: it restores the terminal, writes the console's lines to an
 * output and an error channel, and settles the exit status. A HeadlessConsole supplies the lines,
 * and captured channels show what arrived and in what order. A lost standard output is provoked in
 * two ways, with a device that refuses writes and with a pipe that has no reader; the pipe case
 * runs in a child process, so that a signal would not end the test program.
 */
#include <gtest/gtest.h>

#include <string>

#include "startup/finish.h"
#include "terminal/headless.h"
#include "tests/support/captured_output.h"
#include "tests/support/child.h"
#include "tests/support/signal_state.h"

namespace {

TEST(FinishRun, RestoresTheTerminalThenPrintsThePageWhereItWouldBeLost) {
  // With status 1 the page is printed in both modes and with status 2 in neither; status 0 prints
  // it in line mode but not after full screen.
  struct Case {
    ConsoleMode mode;
    int status;
    bool printed;
  } cases[] = {
      {ConsoleMode::kLine, 0, true},       {ConsoleMode::kLine, 1, true},
      {ConsoleMode::kLine, 2, false},      {ConsoleMode::kFullScreen, 0, false},
      {ConsoleMode::kFullScreen, 1, true}, {ConsoleMode::kFullScreen, 2, false},
  };
  for (const Case& c : cases) {
    HeadlessConsole h;
    h.console.SetMode(c.mode);
    h.console.PrintLine("last words");
    // One capture serves both channels and the callback's marker, so a page written before the
    // terminal was restored would show as swapped text.
    CapturedOutput out;
    int restored = 0;
    const int status = FinishRun(
        h.console, c.status, false,
        [&] {
          ++restored;
          out.channel().WriteNow("<restored>\n");
        },
        out.channel(), out.channel());
    const std::string printed = out.Text();
    EXPECT_EQ(status, c.status);
    const bool full = c.mode == ConsoleMode::kFullScreen;
    EXPECT_EQ(restored, 1) << full << " " << c.status;
    EXPECT_EQ(printed, c.printed ? "<restored>\nlast words\n" : "<restored>\n")
        << full << " " << c.status;
  }
}

}  // namespace

// Standard output lost: said once on standard error, after what went there; status 4
// only for an applied batch request, whose change a script must not make again.
TEST(FinishRun, AFailedWriteOfStandardOutputIsToldWithItsStatus) {
  const SignalStateKept signals;  // an applied request ignores SIGPIPE
  struct Case {
    int status;
    bool applied;
    int settled;
    const char* told;
  } cases[] = {
      {0, true, 4, "drav2: Write to standard output failed; the request was applied.\n"},
      {0, false, 1, "drav2: Write to standard output failed.\n"},
      {3, false, 1, "drav2: Write to standard output failed.\n"},
      {1, false, 1, "drav2: Write to standard output failed.\n"},
  };
  for (const Case& c : cases) {
    HeadlessConsole h;
    h.console.PrintLine("Record 12, Security 30 -> 50");
    // Lines printed from here on go to standard error, so this second line must still arrive when
    // standard output fails.
    h.console.SetRowStream(RowStream::kError);
    h.console.PrintLine("BBS.LOG could not be written.");
    // /dev/full opens normally but refuses writes with ENOSPC.
    CapturedOutput full("/dev/full"), err;
    EXPECT_EQ(FinishRun(
                  h.console, c.status, c.applied, [] {}, full.channel(), err.channel()),
              c.settled)
        << c.status << " " << c.applied;
    EXPECT_EQ(err.Text(), std::string("BBS.LOG could not be written.\n") + c.told);
  }
  // Everything written: the status stays, nothing more is said.
  HeadlessConsole h;
  h.console.PrintLine("Record 12, Security 30 -> 50");
  CapturedOutput out, err;
  EXPECT_EQ(FinishRun(
                h.console, 0, true, [] {}, out.channel(), err.channel()),
            0);
  EXPECT_EQ(out.Text(), "Record 12, Security 30 -> 50\n");
  EXPECT_EQ(err.Text(), "");
}

// A reader that went away is a lost output too, not an end by SIGPIPE.
TEST(FinishRun, AnAppliedRequestIntoAClosedPipeEndsWithStatus4) {
  ChildRun run;
  RunInChild(
      [](int fd) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) _exit(2);
        // With the sole read end closed, a write raises SIGPIPE, or fails with EPIPE where that
        // signal is ignored.
        close(pipe_fds[0]);
        HeadlessConsole h;
        h.console.PrintLine("Record 12, Security 30 -> 50");
        OutputChannel out(pipe_fds[1]), err(fd);
        _exit(FinishRun(
            h.console, 0, true, [] {}, out, err));
      },
      &run);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 4);
  EXPECT_EQ(run.out, "drav2: Write to standard output failed; the request was applied.\n");
}
