// The ending signals in the whole program: one that comes while a change is
// written waits for the end of the change, so the two files never disagree,
// and one that stops ALL says how far the run got.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/files.h"
#include "tests/support/child.h"
#include "tests/support/file_image.h"
#include "tests/support/harness.h"
#include "tests/support/store_paths.h"

namespace {

struct Ended {
  int signal = 0;   // 0 when the child was not ended by a signal
  int status = -1;  // its exit status when it was not
  std::string stderr_text;
  std::vector<std::string> rows;  // from row 10, as the run left them when it returned
};

constexpr std::string_view kRowsFollow = "\n<rows>\n";

// A rule armed in the file seam for the run.
struct Fault {
  FileOp op;
  const char* file;
  int skip = 0;
};

// Runs `run_program` in a child once `arm` has set up the seam, and tells how
// it ended.
Ended RunArmed(ProgramHarness& h, const std::function<void()>& arm,
               const std::function<int()>& run_program) {
  ChildRun run;
  RunInChild(
      [&](int err) {
        dup2(err, 2);
        arm();
        int status = 99;
        try {
          status = run_program();
        } catch (const KeysExhausted&) {
          _exit(3);
        }
        std::string rows(kRowsFollow);
        for (int row = 10; row <= 15; ++row) rows += h.RowTrimmed(row) + "\n";
        ssize_t ignored = write(err, rows.data(), rows.size());
        (void)ignored;
        _exit(status);
      },
      &run);
  Ended ended;
  const size_t rows_at = run.out.find(kRowsFollow);
  ended.stderr_text = run.out.substr(0, rows_at);
  if (rows_at != std::string::npos) {
    std::string rows = run.out.substr(rows_at + kRowsFollow.size());
    for (size_t at = 0, end; (end = rows.find('\n', at)) != std::string::npos; at = end + 1)
      ended.rows.push_back(rows.substr(at, end - at));
    while (!ended.rows.empty() && ended.rows.back().empty()) ended.rows.pop_back();
  }
  if (WIFSIGNALED(run.status)) ended.signal = WTERMSIG(run.status);
  if (WIFEXITED(run.status)) ended.status = WEXITSTATUS(run.status);
  return ended;
}

// Runs the program in a child that sends itself sig at the n-th call op (from 1)
// of the file seam on a path that holds path_part, with the faults armed, storing
// as `store` says.
Ended RunSignalledAt(ProgramHarness& h, std::string_view commandline, int sig, FileOp op,
                     const std::string& path_part, int n, const std::vector<Fault>& faults = {},
                     StorePath store = StorePath::kMapped) {
  const auto arm = [&] {
    fault::Observe([&, calls = 0](FileOp seen, const std::string& path) mutable {
      if (seen == op && path.find(path_part) != std::string::npos && ++calls == n)
        kill(getpid(), sig);
    });
    for (const Fault& f : faults) fault::Arm(f.op, f.file, f.skip);
    UseStorePath(store);
  };
  return RunArmed(h, arm, [&] { return h.Run(commandline); });
}

Ended RunSignalledAt(ProgramHarness& h, std::string_view commandline, int sig,
                     const std::string& path_part, int n, StorePath store = StorePath::kMapped) {
  return RunSignalledAt(h, commandline, sig, FileOp::kWrite, path_part, n, {}, store);
}

// The rows these lines take on the page, each cut at column 80 onto the next row.
std::vector<std::string> RowsOf(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    for (size_t at = 0; at < line.size(); at += kCols) {
      std::string row = line.substr(at, kCols);
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
    }
  }
  return rows;
}

int LiveUpTo(int last, uint32_t seed) {
  int live = 0;
  for (int n = 1; n <= last; ++n) live += IsGeneratedDeleted(n, seed) ? 0 : 1;
  return live;
}

// A run in this process leaves the signals as it found them, so that each test here
// sees the signals' default actions whatever ran before it: --recover and --undo
// ignore SIGPIPE for their own lines.
TEST(SignalEndings, ARunInTheTestProcessLeavesTheSignalsAsItFoundThem) {
  ProgramHarness h;
  ASSERT_EQ(h.RunArgs({"2", "20", "EQU", "5"}), 0);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--recover"}, {"--undo"}, {"3", "20", "EQU", "6"}}) {
    SCOPED_TRACE(args[0]);
    signal(SIGPIPE, SIG_DFL);
    EXPECT_EQ(h.RunArgs(args), 0) << h.Err();
    EXPECT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL);
  }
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

// A change in the editor that fails while an ending signal comes is not lost with the
// screen: the signal is taken, the run ends at once with status 1, and the failure
// stays on the bottom row, a row for standard error when the page is printed after
// the terminal is restored.
TEST(SignalEndings, AChangeThatFailsInTheEditorWhileASignalComesIsStillTold) {
  int deleted = 1;
  while (!IsGeneratedDeleted(deleted, BbsOptions{}.seed)) ++deleted;
  const int count = BbsOptions{}.users;
  const struct {
    const char* what;
    std::string keys;  // then Q, which the run must never reach
    std::string row;
  } cases[] = {
      {"E", "E1\r\x19NEWNAME\r", "Write to USERFILE.DAT failed at record 1."},
      {"D", "DY", "Write to USERFILE.DAT failed at record 1."},
      {"U", "G" + std::to_string(deleted) + "\rUY",
       "Write to USERFILE.DAT failed at record " + std::to_string(deleted) + "."},
      {"A", "AY", "Write to USERFILE.DAT failed at record " + std::to_string(count + 1) + "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramHarness h;
    const std::vector<uint8_t> dat = h.Dat();
    const std::vector<uint8_t> idx = h.Idx();
    h.keys().Type(c.keys + "Q");
    ChildRun run;
    RunInChild(
        [&](int err) {
          fault::Observe([calls = 0](FileOp op, const std::string& path) mutable {
            if (op == FileOp::kWrite && path.find("USERFILE.IDX") != std::string::npos &&
                ++calls == 1)
              kill(getpid(), SIGTERM);
          });
          fault::Arm(FileOp::kWrite, "USERFILE.DAT");
          int status = 99;
          try {
            status = h.Run("");
          } catch (const KeysExhausted&) {
            _exit(3);
          }
          const bool error_row = h.Screen().streams[kRows - 1] == RowStream::kError;
          const std::string row = h.RowTrimmed(kRows) + (error_row ? "\n<error>" : "\n<output>");
          ssize_t ignored = write(err, row.data(), row.size());
          (void)ignored;
          _exit(status);
        },
        &run);
    ASSERT_FALSE(WIFSIGNALED(run.status)) << "ended by signal " << WTERMSIG(run.status);
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.out, c.row + "\n<error>");
    EXPECT_EQ(h.Dat(), dat);
    EXPECT_EQ(h.Idx(), idx) << "put back";
  }
}

class SignalEndingsOnPaths : public testing::TestWithParam<StorePath> {};
INSTANTIATE_STORE_PATHS(SignalEndingsOnPaths);

TEST_P(SignalEndingsOnPaths, ASignalStopsAllBetweenStretchesAndSaysHowFar) {
  BbsOptions options;
  options.users = 100;  // two stretches of records, each read as 64 KiB
  constexpr int kStretch = 64 * 1024 / kUserRecordSize;
  ProgramHarness h(options);
  int live_in_first = 0;
  for (int n = 1; n <= kStretch; ++n) live_in_first += IsGeneratedDeleted(n, options.seed) ? 0 : 1;
  const std::vector<uint8_t> before = h.Dat();

  const Ended ended = RunSignalledAt(h, "ALL 20 EQU 77", SIGTERM, "USERFILE.DAT", 3, GetParam());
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

TEST_P(SignalEndingsOnPaths, ASignalInTheLastStretchStillSaysHowFar) {
  ProgramHarness h;
  int live = 0;
  for (int n = 1; n <= 40; ++n) live += IsGeneratedDeleted(n, 1) ? 0 : 1;
  const Ended ended = RunSignalledAt(h, "ALL 24 PLU 1", SIGUSR2, "USERFILE.DAT", 1, GetParam());
  EXPECT_EQ(ended.signal, SIGUSR2);
  EXPECT_EQ(ended.stderr_text,
            "Stopped by signal after " + std::to_string(live) + " records were written.\n");
}

// The pages written are handed to the disk in 2 MiB pieces once the stores are 2 MiB
// past one: first after the stretch that reaches 4 MiB. A signal then stops the run
// there, synced and told, as at any other moment of the run.
TEST_P(SignalEndingsOnPaths, ASignalDuringTheWriteBackStopsAllAfterItsStretch) {
  BbsOptions options;
  options.users = 4200;
  constexpr int kStretch = 64 * 1024 / kUserRecordSize;
  constexpr int kDone = (4 * 1024 * 1024 / (kStretch * kUserRecordSize) + 1) * kStretch;
  ProgramHarness h(options);
  const std::vector<uint8_t> before = h.Dat();
  const Ended ended = RunSignalledAt(h, "ALL 20 EQU 77", SIGTERM, FileOp::kWriteBack,
                                     "USERFILE.DAT", 1, {}, GetParam());
  EXPECT_EQ(ended.signal, SIGTERM);
  EXPECT_EQ(ended.stderr_text, "Stopped by signal after " +
                                   std::to_string(LiveUpTo(kDone, options.seed)) +
                                   " records were written.\n");
  const std::vector<uint8_t> after = h.Dat();
  ASSERT_EQ(after.size(), before.size());
  for (int n = 1; n <= options.users; ++n) {
    const bool changed = n <= kDone && !IsGeneratedDeleted(n, options.seed);
    ASSERT_EQ(GetInt(RecordOf<UserRecord>(after, n), um::security) == 77, changed) << n;
  }
}

// A failure is told before the stop that a pending signal makes, and the run ends
// with status 1, the signal taken: nothing a put-back or a sync left is hidden.
TEST_P(SignalEndingsOnPaths, AFailureIsToldBeforeTheStop) {
  BbsOptions options;
  options.users = 150;
  std::vector<int> live;
  for (int n = 1; n <= options.users; ++n)
    if (!IsGeneratedDeleted(n, options.seed)) live.push_back(n);
  const std::string in_two_stretches = std::to_string(LiveUpTo(124, options.seed));
  struct Case {
    const char* commandline;
    const char* signalled_file;  // the signal comes at its first write
    int signalled_write;
    std::vector<Fault> faults;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // The third user's flags A and C are two runs: the second fails, then the
      // put-back of the first.
      {"ALL 40 FLAG AC ON",
       "USERFILE.DAT",
       2,
       {{FileOp::kWrite, "USERFILE.DAT", 5}, {FileOp::kWrite, "USERFILE.DAT", 5}},
       {"Write to USERFILE.DAT failed at record " + std::to_string(live[2]) +
            "; USERFILE.DAT not put back; 2 records were written before it.",
        "Stopped by signal after 2 records were written."}},
      {"2 1 EQU NEWNAME",
       "USERFILE.IDX",
       1,
       {{FileOp::kSync, "USERFILE.DAT"}, {FileOp::kWrite, "USERFILE.IDX", 1}},
       {"Write to USERFILE.DAT failed at record 2; USERFILE.IDX not put back; 0 records were "
        "written before it.",
        "Stopped by signal after 0 records were written."}},
      {"2 1 EQU NEWNAME",
       "USERFILE.IDX",
       1,
       {{FileOp::kSync, "USERFILE.DAT"}},
       {"Write to USERFILE.DAT failed at record 2; 0 records were written before it.",
        "Stopped by signal after 0 records were written."}},
      // The signal stops the run after the second stretch; its final sync fails.
      {"ALL 24 PLUS 1",
       "USERFILE.DAT",
       110,
       {{FileOp::kSync, "USERFILE.DAT"}},
       {"Stopped by signal after " + in_two_stretches + " records were written.",
        "Sync of USERFILE.DAT failed after " + in_two_stretches +
            " records were written; they may not all be on the disk."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandline);
    ProgramHarness h(options);
    for (int n = 1; n <= 10; ++n) {
      UserRecord user = h.User(n);
      SetText(user.bytes, um::flags, "");
      h.PutUser(n, user);
    }
    const Ended ended = RunSignalledAt(h, c.commandline, SIGTERM, FileOp::kWrite, c.signalled_file,
                                       c.signalled_write, c.faults, GetParam());
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.stderr_text, "") << "the lines are the page's, in order";
    EXPECT_EQ(ended.rows, RowsOf(c.lines));
  }
}

// An ALL run stopped early journals its end before it tells how far it got; when
// that mark cannot be written the run is undone by the next start, and its message
// says so: for a field's change, --delete and --undelete alike.
TEST_P(SignalEndingsOnPaths, AStopWhoseEndCannotBeJournaledSaysTheNextStartUndoesTheRun) {
  constexpr std::string_view kUndone = " The next start will undo this run.";
  const int users = BbsOptions{}.users;
  const int live = LiveUpTo(users, BbsOptions{}.seed);
  const struct {
    std::vector<std::string> args;
    int changed;  // records the run changes
    int first;    // the first of them
  } requests[] = {
      {{"ALL", "24", "PLUS", "1"}, live, 1},
      {{"--delete", "ALL"}, live, 1},
      {{"--undelete", "ALL"}, users - live, 4},
  };
  // How the run stops: at its first call `op` on USERFILE.DAT, by a signal or by
  // that call failing; the journal's next write, the mark of the run's end, fails.
  enum class Stop { kSignal, kWriteFailed, kSyncFailed };
  const struct {
    const char* what;
    Stop stop;
    FileOp op;
  } stops[] = {
      {"signal", Stop::kSignal, FileOp::kWrite},
      {"write failure", Stop::kWriteFailed, FileOp::kWrite},
      {"sync failure", Stop::kSyncFailed, FileOp::kSync},
  };
  for (const auto& r : requests) {
    for (const auto& stop : stops) {
      SCOPED_TRACE(r.args.front() + ": " + stop.what);
      ProgramHarness h;
      const std::vector<uint8_t> dat = h.Dat();
      const std::vector<uint8_t> idx = h.Idx();
      const auto arm = [&] {
        fault::Observe([&, done = false](FileOp op, const std::string& path) mutable {
          if (done || op != stop.op || path.find("USERFILE.DAT") == std::string::npos) return;
          done = true;
          if (stop.stop == Stop::kSignal) {
            kill(getpid(), SIGTERM);
          } else {
            fault::Arm(op, "USERFILE.DAT");
          }
          fault::Arm(FileOp::kWrite, "DRAV2.JNL");
        });
        UseStorePath(GetParam());
      };
      const Ended ended = RunArmed(h, arm, [&] {
        const OptionReading reading = ReadOptions(r.args);
        return h.Run(JoinRequest(reading.request), reading.options);
      });
      // A signal alone would end the program; the failed mark is told, then the stop.
      const std::string all = std::to_string(r.changed);
      std::string line;
      switch (stop.stop) {
        case Stop::kSignal:
          line = "Journal write failed; " + all + " records were written before it.";
          break;
        case Stop::kWriteFailed:
          line = "Write to USERFILE.DAT failed at record " + std::to_string(r.first) +
                 "; 0 records were written before it.";
          break;
        case Stop::kSyncFailed:
          line = "Sync of USERFILE.DAT failed after " + all +
                 " records were written; they may not all be on the disk.";
          break;
      }
      std::vector<std::string> lines = {line + std::string(kUndone)};
      if (stop.stop == Stop::kSignal)
        lines.push_back("Stopped by signal after " + all + " records were written.");
      EXPECT_EQ(ended.signal, 0);
      EXPECT_EQ(ended.status, 1);
      EXPECT_EQ(ended.stderr_text, "");
      EXPECT_EQ(ended.rows, RowsOf(lines));
      // And it does.
      EXPECT_EQ(h.RunArgs({"--recover"}), 0);
      EXPECT_EQ(h.Dat(), dat);
      EXPECT_EQ(h.Idx(), idx);
    }
  }
}

}  // namespace
