// The ending signals in the whole program: one that comes while a change is
// written waits for the end of the change, so the two files never disagree,
// and one that stops ALL says how far the run got.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <span>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/files.h"
#include "tests/support/child.h"
#include "tests/support/file_image.h"
#include "tests/support/harness.h"

namespace {

struct Ended {
  int signal = 0;  // 0 when the child was not ended by a signal
  std::string stderr_text;
};

// Runs the program in a child that sends itself sig at the n-th write (from 1)
// to a file whose path holds path_part.
Ended RunSignalledAt(ProgramHarness& h, std::string_view commandline, int sig,
                     const std::string& path_part, int n) {
  ChildRun run;
  RunInChild(
      [&](int err) {
        dup2(err, 2);
        int writes = 0;
        fault::Observe([&](FileOp op, const std::string& path) {
          if (op == FileOp::kWrite && path.find(path_part) != std::string::npos && ++writes == n)
            kill(getpid(), sig);
        });
        try {
          h.Run(commandline);
        } catch (const KeysExhausted&) {
          _exit(3);
        }
      },
      &run);
  Ended ended;
  ended.stderr_text = run.out;
  if (WIFSIGNALED(run.status)) ended.signal = WTERMSIG(run.status);
  return ended;
}

TEST(SignalEndings, ASignalAfterTheIndexWriteWaitsForTheRecord) {
  const int signals[] = {SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, SIGRTMIN + 2};
  for (int sig : signals) {
    for (bool interactive : {false, true}) {
      ProgramHarness h;
      const int field = interactive ? 1 : 3;
      if (interactive) h.keys().Type("E1\r\x19NEWNAME\rQ");
      const Ended ended =
          RunSignalledAt(h, interactive ? "" : "7 3 EQU NEWHANDLE", sig, "USERFILE.IDX", 1);
      EXPECT_EQ(ended.signal, sig) << sig;
      const int n = interactive ? 1 : 7;
      const Member& member = field == 1 ? um::name : um::handle;
      const Member& entry_member = field == 1 ? im::name : im::handle;
      EXPECT_EQ(Trim(GetText(h.User(n), member)), interactive ? "NEWNAME" : "NEWHANDLE") << sig;
      EXPECT_EQ(GetText(h.Entry(n), entry_member), GetText(h.User(n), member)) << sig;
    }
  }
}

TEST(SignalEndings, ASignalStopsAllBetweenStretchesAndSaysHowFar) {
  BbsOptions options;
  options.users = 100;  // two stretches of records, each read as 64 KiB
  constexpr int kStretch = 64 * 1024 / kUserRecordSize;
  ProgramHarness h(options);
  int live_in_first = 0;
  for (int n = 1; n <= kStretch; ++n) live_in_first += IsGeneratedDeleted(n, options.seed) ? 0 : 1;
  const std::vector<uint8_t> before = h.Dat();

  const Ended ended = RunSignalledAt(h, "ALL 20 EQU 77", SIGTERM, "USERFILE.DAT", 3);
  EXPECT_EQ(ended.signal, SIGTERM);
  EXPECT_EQ(ended.stderr_text, "Stopped by signal after " + std::to_string(live_in_first) +
                                   " records were written.\n");
  const std::vector<uint8_t> after = h.Dat();
  ASSERT_EQ(after.size(), before.size());
  for (int n = 1; n <= 100; ++n) {
    const bool changed = n <= kStretch && !IsGeneratedDeleted(n, options.seed);
    EXPECT_EQ(GetInt(RecordOf<UserRecord>(after, n), um::security) == 77, changed) << n;
  }
}

TEST(SignalEndings, ASignalInTheLastStretchStillSaysHowFar) {
  ProgramHarness h;
  int live = 0;
  for (int n = 1; n <= 40; ++n) live += IsGeneratedDeleted(n, 1) ? 0 : 1;
  const Ended ended = RunSignalledAt(h, "ALL 24 PLU 1", SIGUSR2, "USERFILE.DAT", 1);
  EXPECT_EQ(ended.signal, SIGUSR2);
  EXPECT_EQ(ended.stderr_text,
            "Stopped by signal after " + std::to_string(live) + " records were written.\n");
}

}  // namespace
