// The journal through the whole program: a run killed between its writes is made
// whole by the next start or by --recover, the board's writes meanwhile stay, the
// journal's faults change nothing, and another board's journal is never applied.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "tests/support/child.h"
#include "tests/support/file_image.h"
#include "tests/support/harness.h"

namespace {

// Runs the command line in a child that is killed (SIGKILL, as a power cut would
// stop it) at the call `op` of the seam on `file` after `skip` such calls.
void RunKilled(ProgramHarness& h, const std::string& commandline, FileOp op,
               const std::string& file, int skip, const std::function<void()>& meanwhile = {}) {
  ChildRun run;
  RunInChild(
      [&](int) {
        fault::Observe([&, seen = 0](FileOp o, const std::string& path) mutable {
          if (o != op || path.find(file) == std::string::npos || seen++ < skip) return;
          if (meanwhile) meanwhile();
          raise(SIGKILL);
        });
        h.Run(commandline);
      },
      &run);
  ASSERT_TRUE(WIFSIGNALED(run.status)) << commandline << " was not stopped";
}

std::string Name(const UserRecord& user) {
  return GetText(user, um::name).substr(0, 7);
}

TEST(JournalProgram, AChangeKilledBetweenItsIndexAndRecordWritesIsFinishedByRecover) {
  ProgramHarness h;
  RunKilled(h, "2 1 EQU NEWNAME", FileOp::kWrite, "USERFILE.DAT", 0);
  ASSERT_EQ(GetText(h.Entry(2), im::name).substr(0, 7), "NEWNAME") << "the index was written";
  ASSERT_NE(Name(h.User(2)), "NEWNAME") << "the record was not";
  const std::vector<std::string> log_before = h.LogLines();

  EXPECT_EQ(h.RunArgs({"--recover"}), 0);
  EXPECT_EQ(h.Out(), "Finished the change to record 2 of run 1.\n");
  EXPECT_EQ(Name(h.User(2)), "NEWNAME");
  EXPECT_EQ(GetText(h.Entry(2), im::name).substr(0, 7), "NEWNAME");
  const std::vector<std::string> log = h.LogLines();
  ASSERT_EQ(log.size(), log_before.size() + 1);
  EXPECT_TRUE(log.back().starts_with("Journal recovered: 1 changes finished, 0 runs undone on "))
      << log.back();

  // Repeating it is harmless.
  EXPECT_EQ(h.RunArgs({"--recover"}), 0);
  EXPECT_EQ(h.Out(), "Nothing to recover.\n");
  EXPECT_EQ(h.LogLines().size(), log.size());
}

// Killed at any write of its records, ALL is undone as a whole by the next run that
// may write; a field the board wrote meanwhile keeps the board's bytes.
TEST(JournalProgram, AnAllKilledPartWayIsUndoneAsAWholeAndTheBoardsWritesStay) {
  for (int skip : {0, 7, 60}) {
    SCOPED_TRACE(skip);
    ProgramHarness h(BbsOptions{120, 1, true, "DATA", 20, 60});
    const std::vector<uint8_t> dat = h.Dat();
    const std::vector<uint8_t> idx = h.Idx();
    UserRecord board_copy = h.User(3);
    SetText(board_copy.bytes, um::laston, "122526");
    RunKilled(h, "ALL 24 PLUS 1", FileOp::kWrite, "USERFILE.DAT", skip, [&] {
      UserRecord now = h.User(3);
      SetText(now.bytes, um::laston, "122526");
      h.PutUser(3, now);
    });
    ASSERT_NE(h.Dat(), dat) << "the run wrote some records";

    EXPECT_EQ(h.Run("1 20 EQU 20"), 0) << "the next run recovers first";
    std::string page;
    for (int row = 1; row <= 25; ++row) page += h.RowTrimmed(row) + "\n";
    EXPECT_NE(page.find("Undid run 1 as a whole"), std::string::npos) << page;
    for (int n = 2; n <= 120; ++n) {
      UserRecord want = RecordOf<UserRecord>(std::span<const uint8_t>(dat), n);
      if (n == 3) SetText(want.bytes, um::laston, "122526");
      ASSERT_EQ(h.User(n), want) << n;
    }
    EXPECT_EQ(h.Idx(), idx);
  }
}

// An ALL killed part-way: --history knows only its plan until recovery has put back
// what it wrote, then counts that, as --recover said it.
TEST(JournalProgram, TheHistoryCountsWhatAnAllKilledPartWayHadWritten) {
  ProgramHarness h(BbsOptions{120, 1, true, "DATA", 20, 60});
  RunKilled(h, "ALL 24 PLUS 1", FileOp::kWrite, "USERFILE.DAT", 30);
  int live = 0;
  for (int n = 1; n <= 120; ++n) live += IsGeneratedDeleted(n, 1) ? 0 : 1;
  EXPECT_EQ(h.RunArgs({"--history"}), 0);
  EXPECT_TRUE(h.Out().ends_with("  ALL 24 PLUS 1  up to " + std::to_string(live) +
                                " records  unfinished\n"))
      << h.Out();

  EXPECT_EQ(h.RunArgs({"--recover"}), 0);
  const std::string said = h.Out();
  const std::string head = "Undid run 1 as a whole: ";
  ASSERT_TRUE(said.starts_with(head)) << said;
  const int put_back = std::stoi(said.substr(head.size()));
  EXPECT_GT(put_back, 0);
  EXPECT_LT(put_back, live) << "killed part-way";
  EXPECT_EQ(h.RunArgs({"--history"}), 0);
  EXPECT_TRUE(h.Out().ends_with("  ALL 24 PLUS 1  " + std::to_string(put_back) +
                                " records  put back after a crash\n"))
      << h.Out();
}

// The files are as they were, and stay so when the next start is told to recover.
void ExpectUnchangedAndNothingToRecover(ProgramHarness& h, const std::vector<uint8_t>& dat,
                                        const std::vector<uint8_t>& idx) {
  EXPECT_EQ(h.Dat(), dat);
  EXPECT_EQ(h.Idx(), idx);
  EXPECT_EQ(h.RunArgs({"--recover"}), 0);
  EXPECT_EQ(h.Out(), "Nothing to recover.\n");
  EXPECT_EQ(h.Dat(), dat);
  EXPECT_EQ(h.Idx(), idx);
}

struct JournalFault {
  const char* what;
  FileOp op;
  int skip;  // calls on DRAV2.JNL that work first (its creation: an open, a write, a sync)
};

TEST(JournalProgram, AJournalThatCannotBeWrittenMeansNothingIsChanged) {
  const JournalFault faults[] = {
      {"not created", FileOp::kOpen, 0},       {"header not written", FileOp::kWrite, 0},
      {"header not synced", FileOp::kSync, 0}, {"record not written", FileOp::kWrite, 1},
      {"record not synced", FileOp::kSync, 1},
  };
  for (const char* request : {"2 1 EQU NEWNAME", "ALL 24 PLUS 1"}) {
    for (const JournalFault& f : faults) {
      SCOPED_TRACE(std::string(request) + ": " + f.what);
      ProgramHarness h;
      const std::vector<uint8_t> dat = h.Dat();
      const std::vector<uint8_t> idx = h.Idx();
      fault::Arm(f.op, "DRAV2.JNL", f.skip);
      EXPECT_EQ(h.Run(request), 1);
      fault::Clear();
      bool said = false;
      for (int row = 7; row <= 12; ++row)
        said |= h.RowTrimmed(row) == "Journal write failed; nothing was changed.";
      EXPECT_TRUE(said) << h.RowTrimmed(7) << " / " << h.RowTrimmed(10);
      // Nor does the next start make the change the run was told it did not make.
      ExpectUnchangedAndNothingToRecover(h, dat, idx);
    }
  }
}

// A change whose write failed is put back and marked undone, so that no recovery
// finishes what the user was told failed; where that mark cannot be written or synced,
// the change is taken out of the journal instead.
TEST(JournalProgram, AChangeToldAsFailedIsNeverFinishedLater) {
  for (FileOp mark : {FileOp::kWrite, FileOp::kSync}) {
    SCOPED_TRACE(mark == FileOp::kWrite ? "the mark not written" : "the mark not synced");
    ProgramHarness h;
    ASSERT_EQ(h.RunArgs({"--recover"}), 0);  // the journal is made
    const std::vector<uint8_t> dat = h.Dat();
    const std::vector<uint8_t> idx = h.Idx();
    fault::Arm(FileOp::kWrite, "USERFILE.DAT");
    fault::Arm(mark, "DRAV2.JNL", 1);  // the change's record works, its mark fails
    EXPECT_EQ(h.Run("2 1 EQU NEWNAME"), 1);
    fault::Clear();
    EXPECT_EQ(h.RowTrimmed(10),
              "Write to USERFILE.DAT failed at record 2; 0 records were written before it.");
    ExpectUnchangedAndNothingToRecover(h, dat, idx);
  }
}

// ALL's done mark, written but not synced, is cut off again: the run said the next
// start undoes it, and the next start does.
TEST(JournalProgram, AnEndMarkThatIsNotSyncedIsTakenBackAsTheMessageSays) {
  ProgramHarness h;
  ASSERT_EQ(h.RunArgs({"--recover"}), 0);  // the journal is made
  const std::vector<uint8_t> dat = h.Dat();
  const std::vector<uint8_t> idx = h.Idx();
  fault::Arm(FileOp::kSync, "DRAV2.JNL", 1);  // the group's sync works, the mark's fails
  EXPECT_EQ(h.Run("ALL 24 PLUS 1"), 1);
  fault::Clear();
  std::string page;  // the message goes on to the next row at column 80
  for (int row = 7; row <= 12; ++row) page += h.Row(row);
  EXPECT_NE(page.find("Journal write failed; "), std::string::npos) << page;
  EXPECT_NE(page.find("The next start will undo this run."), std::string::npos) << page;
  EXPECT_NE(h.Dat(), dat);
  EXPECT_EQ(h.RunArgs({"--recover"}), 0);
  EXPECT_TRUE(h.Out().starts_with("Undid run 1 as a whole: ")) << h.Out();
  EXPECT_EQ(h.Dat(), dat);
  EXPECT_EQ(h.Idx(), idx);
}

TEST(JournalProgram, WhatIsNoFileWhereTheJournalShouldBeStopsTheStartUp) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"a link loop", [](const std::string& p) { std::filesystem::create_symlink(p, p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramHarness h;
    const std::vector<uint8_t> dat = h.Dat();
    c.make(h.DataFile("DRAV2.JNL"));
    EXPECT_EQ(h.Run("2 1 EQU NEWNAME"), 1);
    EXPECT_EQ(h.RowTrimmed(7), "DATA\\DRAV2.JNL cannot be read. Program aborted.");
    EXPECT_EQ(h.Dat(), dat);
  }
}

// What is not a journal of ours is never taken for one, and a recovery that fails
// stops the start-up before anything is changed; the next one finishes the work.
TEST(JournalProgram, AFileThatIsNoJournalOrARecoveryThatFailsStopsTheStartUp) {
  {
    ProgramHarness h;
    const std::vector<uint8_t> dat = h.Dat();
    const std::vector<uint8_t> junk(100, 'x');
    WriteFileBytes(h.DataFile("DRAV2.JNL"), junk);
    EXPECT_EQ(h.Run("2 1 EQU NEWNAME"), 1);
    EXPECT_EQ(h.RowTrimmed(7), "DATA\\DRAV2.JNL is not a journal of drav2. Program aborted.");
    EXPECT_EQ(h.Dat(), dat);
    EXPECT_EQ(ReadFileBytes(h.DataFile("DRAV2.JNL")), junk);
  }
  ProgramHarness h;
  RunKilled(h, "2 1 EQU NEWNAME", FileOp::kWrite, "USERFILE.DAT", 0);
  const std::vector<uint8_t> journal = ReadFileBytes(h.DataFile("DRAV2.JNL"));
  fault::Arm(FileOp::kWrite, "USERFILE.DAT");
  EXPECT_EQ(h.RunArgs({"--recover"}), 1);
  fault::Clear();
  EXPECT_EQ(h.Err(), "drav2: DATA\\DRAV2.JNL could not be recovered from. Program aborted.\n");
  EXPECT_EQ(ReadFileBytes(h.DataFile("DRAV2.JNL")), journal) << "marked although it failed";
  fault::Arm(FileOp::kWrite, "USERFILE.DAT");
  EXPECT_EQ(h.Run("3 1 EQU OTHER"), 1) << "a run that may write stops too";
  fault::Clear();
  EXPECT_EQ(h.RowTrimmed(7), "DATA\\DRAV2.JNL could not be recovered from. Program aborted.");
  EXPECT_EQ(h.RunArgs({"--recover"}), 0);
  EXPECT_EQ(h.Out(), "Finished the change to record 2 of run 1.\n");
  EXPECT_EQ(Name(h.User(2)), "NEWNAME");
}

// A read of the journal that fails is no torn tail: the records past it are never cut
// off, so a change still to be finished is finished by the next start that reads them.
// Each read in turn fails, from the header's on, until recovery works past them.
TEST(JournalProgram, AJournalReadThatFailsCutsNothingOffIt) {
  for (int skip = 0;; ++skip) {
    SCOPED_TRACE(skip);
    ProgramHarness h;
    RunKilled(h, "2 1 EQU NEWNAME", FileOp::kWrite, "USERFILE.DAT", 0);
    const std::vector<uint8_t> journal = ReadFileBytes(h.DataFile("DRAV2.JNL"));
    const std::vector<uint8_t> dat = h.Dat();
    fault::Arm(FileOp::kRead, "DRAV2.JNL", skip);
    const int status = h.RunArgs({"--recover"});
    fault::Clear();
    if (status == 0) {
      EXPECT_EQ(h.Out(), "Finished the change to record 2 of run 1.\n");
      EXPECT_GT(skip, 3) << "the journal was read past the failed read";
      break;
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(h.Err(), "") << "a failure is said";
    EXPECT_EQ(ReadFileBytes(h.DataFile("DRAV2.JNL")), journal);
    EXPECT_EQ(h.Dat(), dat);
    EXPECT_EQ(h.RunArgs({"--recover"}), 0);
    EXPECT_EQ(h.Out(), "Finished the change to record 2 of run 1.\n");
    EXPECT_EQ(Name(h.User(2)), "NEWNAME");
    ASSERT_LT(skip, 20) << "recovery never got past the failed reads";
  }
}

// The board may cut USERFILE.DAT after a crash. A record cut away is not written
// again past the end (only an append lengthens the file), whether recovery finishes a
// change or undoes an ALL: a field whose old or new bytes are zeros reads as such
// past the end, and is left, with its record named.
TEST(JournalProgram, RecoveryNeverWritesARecordTheBoardCutAway) {
  const struct {
    const char* request;
    int skip;   // writes of USERFILE.DAT before the kill
    int named;  // the first record cut away that the run had changed
  } cases[] = {{"20 20 EQU 5", 0, 20}, {"ALL 20 EQU 0", 25, 21}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    ProgramHarness h;
    UserRecord user = h.User(20);
    SetInt(user.bytes, um::security, 0);
    h.PutUser(20, user);
    RunKilled(h, c.request, FileOp::kWrite, "USERFILE.DAT", c.skip);
    const int64_t cut = 19 * kUserRecordSize;
    std::filesystem::resize_file(h.DataFile("USERFILE.DAT"), cut);
    EXPECT_EQ(h.RunArgs({"--recover"}), 0);
    const std::string left =
        "Record " + std::to_string(c.named) + " was changed by the board since; left as it is.";
    EXPECT_NE(h.Out().find(left), std::string::npos) << h.Out();
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(h.DataFile("USERFILE.DAT"))), cut);
  }
}

// The journal holds every password a change found or left. It is made with the user
// file's permission bits, whatever the umask, so only who may read that reads it.
TEST(JournalProgram, TheJournalIsReadByWhoMayReadTheUserFile) {
  const mode_t umask_was = umask(022);
  for (mode_t mode : {0600, 0640, 0660, 0644}) {
    SCOPED_TRACE(mode);
    ProgramHarness h;
    std::filesystem::permissions(h.DataFile("USERFILE.DAT"),
                                 static_cast<std::filesystem::perms>(mode));
    EXPECT_EQ(h.Run("2 6 EQU SECRET"), 0);
    struct stat st {};
    ASSERT_EQ(stat(h.DataFile("DRAV2.JNL").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  umask(umask_was);
}

// A journal made before it took the user file's bits may be read by more people than
// the user file: a run that opens it takes the extra bits away, and never adds one.
TEST(JournalProgram, AJournalMoreReadableThanTheUserFileIsNarrowedToIt) {
  const struct {
    mode_t dat, journal, after;
  } cases[] = {
      {0600, 0644, 0600}, {0640, 0666, 0640},
      {0600, 0604, 0600}, {0644, 0600, 0600},  // never widened
      {0644, 0640, 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dat) + " " + std::to_string(c.journal));
    ProgramHarness h;
    ASSERT_EQ(h.Run("2 6 EQU SECRET"), 0);
    std::filesystem::permissions(h.DataFile("USERFILE.DAT"),
                                 static_cast<std::filesystem::perms>(c.dat));
    std::filesystem::permissions(h.DataFile("DRAV2.JNL"),
                                 static_cast<std::filesystem::perms>(c.journal));
    EXPECT_EQ(h.Run("3 6 EQU SECRET"), 0);
    struct stat st {};
    ASSERT_EQ(stat(h.DataFile("DRAV2.JNL").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after);
  }
}

// Where no file can be made without a name, the journal is made under a temporary
// one and named only with its header synced: a run killed at any of its writes or
// syncs leaves no DRAV2.JNL without its header, which every later run would refuse.
TEST(JournalProgram, AJournalMadeWithoutAnUnnamedFileIsNamedOnlyWithItsHeader) {
  const auto no_unnamed_files = [] {
    // The journal's first open is the unnamed file's making.
    fault::Arm(FileOp::kOpen, "DRAV2.JNL", 0, EOPNOTSUPP);
  };
  for (FileOp op : {FileOp::kWrite, FileOp::kSync}) {
    SCOPED_TRACE(op == FileOp::kWrite ? "killed at the header's write" : "at its sync");
    ProgramHarness h;
    const std::vector<uint8_t> dat = h.Dat();
    bool temporary = false;
    ChildRun run;
    RunInChild(
        [&](int) {
          no_unnamed_files();
          fault::Observe([&](FileOp o, const std::string& path) {
            if (o == op && path.find("DRAV2.JNL") != std::string::npos) raise(SIGKILL);
          });
          h.Run("2 20 EQU 5");
        },
        &run);
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_FALSE(std::filesystem::exists(h.DataFile("DRAV2.JNL")));
    EXPECT_EQ(h.Dat(), dat);
    EXPECT_EQ(h.RunArgs({"--recover"}), 0) << h.Err();
    EXPECT_EQ(h.Out(), "Nothing to recover.\n");
    // Made the same way, it is a journal like any other, and leaves no other name.
    std::filesystem::remove(h.DataFile("DRAV2.JNL"));
    for (const auto& entry : std::filesystem::directory_iterator(h.DataFile("")))
      if (entry.path().string().ends_with(".tmp")) std::filesystem::remove(entry.path());
    no_unnamed_files();
    fault::Observe([&](FileOp o, const std::string& path) {
      temporary |= o == FileOp::kWrite && path.ends_with(".tmp");
    });
    EXPECT_EQ(h.Run("2 20 EQU 5"), 0);
    fault::Clear();
    EXPECT_TRUE(temporary) << "made under a temporary name";
    ASSERT_EQ(h.RunArgs({"--history"}), 0) << h.Err();
    EXPECT_TRUE(h.Out().ends_with("  2 20 EQU 5  1 record  done\n")) << h.Out();
    for (const auto& entry : std::filesystem::directory_iterator(h.DataFile("")))
      EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
  }
}

// What a run killed while it made the journal under a temporary name left is removed by
// a later run that may write, once its process is gone and it is an hour old (a run on
// another machine sharing the directory may be making one now); the runs that only read
// leave it, and so is a name of a process still running, or one no run makes.
TEST(JournalProgram, ATemporaryAKilledRunLeftIsRemovedOnceItsProcessIsGone) {
  ProgramHarness h;
  ChildRun run;
  RunInChild(
      [&](int) {
        fault::Arm(FileOp::kOpen, "DRAV2.JNL", 0, EOPNOTSUPP);  // no unnamed files
        fault::Observe([&](FileOp o, const std::string& path) {
          if (o == FileOp::kSync && path.find("DRAV2.JNL") != std::string::npos) raise(SIGKILL);
        });
        h.Run("2 20 EQU 5");
      },
      &run);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(h.DataFile("")))
    if (entry.path().string().ends_with(".tmp")) left.push_back(entry.path().string());
  ASSERT_EQ(left.size(), 1u) << "the killed run left its temporary";
  const std::string killed = left.front();
  const std::string running = h.DataFile("DRAV2.JNL." + std::to_string(getpid()) + ".tmp");
  WriteFileBytes(running, ReadFileBytes(killed));
  const auto made_ago = [](const std::string& path, int seconds) {
    const timespec when{time(nullptr) - seconds, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  made_ago(running, 7200);
  // A name no run makes, with its pid's digits: not ours, whoever left it.
  const std::string padded = h.DataFile("DRAV2.JNL.0" + killed.substr(killed.rfind("JNL.") + 4));
  WriteFileBytes(padded, ReadFileBytes(killed));
  made_ago(padded, 7200);

  made_ago(killed, 3000);
  ASSERT_EQ(h.Run("2 20 EQU 5"), 0);
  EXPECT_TRUE(std::filesystem::exists(killed)) << "younger than an hour";
  made_ago(killed, 3700);
  ASSERT_EQ(h.RunArgs({"--list", "--fields=1"}), 0);
  EXPECT_TRUE(std::filesystem::exists(killed)) << "removed by a run that only reads";
  ASSERT_EQ(h.Run("3 20 EQU 5"), 0);
  EXPECT_FALSE(std::filesystem::exists(killed));
  EXPECT_TRUE(std::filesystem::exists(running)) << "its process is still running";
  EXPECT_TRUE(std::filesystem::exists(padded)) << "a name no run makes";
  ASSERT_EQ(h.RunArgs({"--history"}), 0);
  EXPECT_NE(h.Out().find("  3 20 EQU 5  1 record  done\n"), std::string::npos) << h.Out();
}

// A journal copied from another board: set aside while all its runs are finished,
// refused while one is not; a set-aside that cannot take its name away changes nothing.
TEST(JournalProgram, AnotherBoardsJournalIsNeverApplied) {
  ProgramHarness other;
  ASSERT_EQ(other.Run("2 1 EQU OTHER"), 0);
  const std::vector<uint8_t> finished = ReadFileBytes(other.DataFile("DRAV2.JNL"));
  RunKilled(other, "3 1 EQU OTHER", FileOp::kWrite, "USERFILE.DAT", 0);
  const std::vector<uint8_t> open = ReadFileBytes(other.DataFile("DRAV2.JNL"));

  ProgramHarness h;
  const std::vector<uint8_t> dat = h.Dat();
  WriteFileBytes(h.DataFile("DRAV2.JNL"), open);
  EXPECT_EQ(h.Run("4 1 EQU MINE"), 1);
  EXPECT_EQ(h.RowTrimmed(7),
            "DATA\\DRAV2.JNL holds unfinished changes of another user file. Program aborted.");
  EXPECT_EQ(h.Dat(), dat);

  WriteFileBytes(h.DataFile("DRAV2.JNL"), finished);
  fault::Arm(FileOp::kRemove, "DRAV2.JNL");  // linked as DRAV2.J01, but not unlinked
  EXPECT_EQ(h.Run("4 1 EQU MINE"), 1);
  fault::Clear();
  bool said = false;
  for (int row = 7; row <= 12; ++row)
    said |= h.RowTrimmed(row) == "Journal write failed; nothing was changed.";
  EXPECT_TRUE(said) << h.RowTrimmed(7) << " / " << h.RowTrimmed(10);
  EXPECT_EQ(h.Dat(), dat);
  EXPECT_EQ(ReadFileBytes(h.DataFile("DRAV2.JNL")), finished);
  EXPECT_FALSE(std::filesystem::exists(h.DataFile("DRAV2.J01")));

  EXPECT_EQ(h.Run("4 1 EQU MINE"), 0);
  EXPECT_EQ(ReadFileBytes(h.DataFile("DRAV2.J01")), finished);
  EXPECT_EQ(Name(h.User(2)), Name(RecordOf<UserRecord>(std::span<const uint8_t>(dat), 2)));
  EXPECT_EQ(GetText(h.User(4), um::name).substr(0, 4), "MINE");
  bool logged = false;
  for (const std::string& line : h.LogLines())
    logged |= line.starts_with("Journal of another user file set aside as DRAV2.J01 on ");
  EXPECT_TRUE(logged);
}

// The status waitpid gives for the child once it has ended; when it has not within
// `tries` looks 10 ms apart, it is killed (SIGKILL) and the test fails with `failure`.
int WaitOrKill(pid_t child, int tries, const char* failure) {
  int status = 0;
  for (int i = 0; i < tries && waitpid(child, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << failure;
  }
  return status;
}

// Whether a call of the seam is the one a run is held at; called with each call.
using HoldAt = std::function<bool(FileOp op, const std::string& path)>;

// The call `op` number n (from 1) on a path containing `file`.
HoldAt NthCall(FileOp op, std::string file, int n) {
  return [op, file, n, seen = 0](FileOp o, const std::string& path) mutable {
    return o == op && path.find(file) != std::string::npos && ++seen == n;
  };
}

// The first call `op` on a path containing `file`.
HoldAt FirstCall(FileOp op, std::string file) {
  return NthCall(op, std::move(file), 1);
}

// A run started in a child, held at one call of the seam: it says so on ready and
// waits for a byte on go before the call goes on.
struct HeldRun {
  pid_t pid = -1;
  int ready[2] = {-1, -1};
  int go[2] = {-1, -1};

  // Runs commandline, held at the first call hold_at picks; killed (SIGKILL) at the
  // first write to USERFILE.DAT after that when `killed`.
  void Start(ProgramHarness& h, const std::string& commandline, HoldAt hold_at, bool killed) {
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid != 0) return;
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    fault::Observe([&, held = false](FileOp o, const std::string& path) mutable {
      if (held && killed && o == FileOp::kWrite && path.find("USERFILE.DAT") != std::string::npos)
        raise(SIGKILL);
      if (held || !hold_at(o, path)) return;
      held = true;
      char c = 'r';
      if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
    });
    _exit(h.Run(commandline));
  }
  void WaitHeld() {
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the run never came to the call";
  }
  void Go() {
    const char c = 'g';
    ASSERT_EQ(write(go[1], &c, 1), 1);
  }
  // Its status as waitpid gives it; killed and failed after a minute (a run that waits
  // for ever).
  int Wait() {
    const int status = WaitOrKill(pid, 6000, "the run never ended");
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    return status;
  }
};

// Whether another process holds the lock on what path names now.
bool LockHeldElsewhere(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

// Two runs start at the same moment on a board with another board's finished journal.
// The second has opened that journal and read its header, or has found it there and
// is about to open it; the first is held as it sets the journal aside, or as it makes
// the new one. The second goes on meanwhile as far as the lock lets it: to a change
// committed to whatever journal it finds (then finished, or killed before its record
// is written). However they interleave, only the other board's journal is set aside,
// once, and the second run's change is in the journal every later run uses.
TEST(JournalProgram, TwoRunsStartingAsAnotherBoardsJournalIsSetAsideKeepOneJournal) {
  ProgramHarness other;
  ASSERT_EQ(other.Run("2 1 EQU OTHER"), 0);
  const std::vector<uint8_t> foreign = ReadFileBytes(other.DataFile("DRAV2.JNL"));
  const HoldAt at_set_aside = FirstCall(FileOp::kLink, "DRAV2.J0");
  const HoldAt at_new_journal = [moved = false](FileOp op, const std::string& path) mutable {
    if (op == FileOp::kLink && path.find("DRAV2.J0") != std::string::npos) moved = true;
    return moved && op == FileOp::kOpen && path.find("DRAV2.JNL") != std::string::npos;
  };
  const HoldAt at_header = FirstCall(FileOp::kRead, "DRAV2.JNL");
  // Start-up's look at the name, the journal's own look, then its open.
  const HoldAt at_open = NthCall(FileOp::kOpen, "DRAV2.JNL", 3);
  const struct {
    const char* what;
    const HoldAt& first_held_at;
    const HoldAt& second_held_at;
    bool second_killed;
  } cases[] = {
      {"held at the set-aside, the second run finished", at_set_aside, at_header, false},
      {"held at the set-aside, the second run killed", at_set_aside, at_header, true},
      {"held at the new journal, the second run finished", at_new_journal, at_header, false},
      {"held at the new journal, the second run killed", at_new_journal, at_header, true},
      {"held at the new journal, the second run opening the name gone", at_new_journal, at_open,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramHarness h;
    const std::string journal = h.DataFile("DRAV2.JNL");
    WriteFileBytes(journal, foreign);

    HeldRun second;
    second.Start(h, "2 1 EQU SECOND", c.second_held_at, c.second_killed);
    second.WaitHeld();
    HeldRun first;
    first.Start(h, "3 1 EQU FIRST", c.first_held_at, false);
    first.WaitHeld();
    int second_status = 0;
    if (LockHeldElsewhere(journal)) {
      second.Go();
      first.Go();
      second_status = second.Wait();
    } else {
      second.Go();
      second_status = second.Wait();
      first.Go();
    }
    if (c.second_killed) {
      EXPECT_TRUE(WIFSIGNALED(second_status)) << second_status;
    } else {
      EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << second_status;
    }
    const int first_status = first.Wait();
    EXPECT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0) << first_status;

    EXPECT_EQ(h.RunArgs({"--recover"}), 0) << h.Err();
    EXPECT_EQ(Name(h.User(2)).substr(0, 6), "SECOND") << "the change is whole";
    EXPECT_EQ(GetText(h.Entry(2), im::name).substr(0, 6), "SECOND");
    EXPECT_EQ(Name(h.User(3)).substr(0, 5), "FIRST");
    EXPECT_EQ(ReadFileBytes(h.DataFile("DRAV2.J01")), foreign);
    EXPECT_FALSE(std::filesystem::exists(h.DataFile("DRAV2.J02"))) << "a second set-aside";
    int set_aside = 0;
    for (const std::string& line : h.LogLines())
      set_aside += line.starts_with("Journal of another user file set aside as ") ? 1 : 0;
    EXPECT_EQ(set_aside, 1);
    EXPECT_EQ(h.RunArgs({"--history"}), 0);
    EXPECT_NE(h.Out().find("  3 1 EQU FIRST  1 record  done\n"), std::string::npos) << h.Out();
    EXPECT_NE(h.Out().find("  2 1 EQU SECOND  1 record  done\n"), std::string::npos) << h.Out();
  }
}

// Every mode that only reads says a pending change on standard error, as --list
// does (--check as a finding), and reads the journal without ever writing it.
TEST(JournalProgram, TheReadOnlyModesSayAChangeIsPendingAndLeaveIt) {
  ProgramHarness h;
  RunKilled(h, "2 1 EQU NEWNAME", FileOp::kWrite, "USERFILE.DAT", 0);
  const std::vector<uint8_t> journal = ReadFileBytes(h.DataFile("DRAV2.JNL"));
  const std::vector<uint8_t> dat = h.Dat();
  const std::vector<uint8_t> idx = h.Idx();
  const std::string pending =
      "drav2: DRAV2.JNL holds a change a crash left unfinished; drav2 --recover makes it whole.\n";
  const struct {
    std::vector<std::string> args;
    int status;
  } modes[] = {
      {{"--list", "--fields=1"}, 0},       {{"--dry-run", "2", "1", "EQU", "X"}, 0},
      {{"--dry-run", "--delete", "3"}, 0}, {{"--dry-run", "--undelete", "ALL"}, 0},
      {{"--dry-run", "--fix-index"}, 0},   {{"--stats"}, 0},
      {{"--stats", "--format=json"}, 0},   {{"--history"}, 0},
      {{"--undo", "--dry-run"}, 1},  // the only run is not finished: nothing to undo yet
  };
  for (const auto& mode : modes) {
    std::string shown;
    for (const std::string& arg : mode.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    EXPECT_EQ(h.RunArgs(mode.args), mode.status);
    EXPECT_TRUE(h.Err().starts_with(pending)) << h.Err();
    EXPECT_EQ(h.Err().find(pending, 1), std::string::npos) << "said once";
  }
  EXPECT_EQ(h.RunArgs({"--check"}), 3);
  EXPECT_EQ(h.Err(), "") << "a finding, not a second notice";
  EXPECT_NE(h.Out().find("DRAV2.JNL holds a change a crash left unfinished"), std::string::npos)
      << h.Out();
  EXPECT_EQ(ReadFileBytes(h.DataFile("DRAV2.JNL")), journal);
  EXPECT_EQ(h.Dat(), dat);
  EXPECT_EQ(h.Idx(), idx);
}

// A run that only reads, looking at another user file's journal as a run that writes
// sets it aside, finds no journal: never one that cannot be read. The name goes at
// its look (between the name's stat and its open) or at the journal's open.
TEST(JournalProgram, AJournalSetAsideAsARunThatOnlyReadsLooksAtItIsNone) {
  ProgramHarness other;
  ASSERT_EQ(other.Run("2 1 EQU OTHER"), 0);
  for (const int at_open : {1, 2}) {
    SCOPED_TRACE(at_open == 1 ? "at the look" : "at the open");
    ProgramHarness h(BbsOptions{.users = 5});
    const std::string journal = h.DataFile("DRAV2.JNL");
    WriteFileBytes(journal, ReadFileBytes(other.DataFile("DRAV2.JNL")));
    const auto set_aside_at = [&](int n) {
      fault::Observe([&, n, seen = 0](FileOp o, const std::string& path) mutable {
        if (o == FileOp::kOpen && path.ends_with("DRAV2.JNL") && ++seen == n)
          std::filesystem::rename(journal, h.DataFile("DRAV2.J01"));
      });
    };
    set_aside_at(at_open);
    EXPECT_EQ(h.RunArgs({"--list", "--fields=1"}), 0);
    fault::Clear();
    EXPECT_EQ(h.Err(), "");
    std::filesystem::rename(h.DataFile("DRAV2.J01"), journal);
    set_aside_at(at_open);
    EXPECT_EQ(h.RunArgs({"--check"}), 0);
    fault::Clear();
    EXPECT_EQ(h.Out(), "No findings in 5 records.\n");
  }
}

// A journal that stops every run that may write stops none that only reads: each reads
// and writes as with none, and says once on standard error what is wrong, in the
// start-up's words (--check as a finding); --history and --undo --dry-run, which show
// the journal itself, fail on it.
TEST(JournalProgram, AJournalNoRunThatWritesCanUseIsToldByTheRunsThatOnlyRead) {
  const auto none = [] {};
  const std::string unreadable = "DATA\\DRAV2.JNL cannot be read.";
  const struct {
    const char* what;
    std::function<void(ProgramHarness&, const std::string&)> make;
    std::function<void()> arm;  // before each run: a seam rule fires once
    std::string why;            // as the runs that only read say it
    bool writing_says_it;       // a run that may write stops with why + " Program aborted."
  } cases[] = {
      {"two names that differ in case alone",
       [](ProgramHarness& h, const std::string& p) {
         std::filesystem::rename(p + ".kept", p);
         WriteFileBytes(h.DataFile("drav2.jnl"), {});
       },
       none, "", false},
      {"a directory",
       [](ProgramHarness&, const std::string& p) { std::filesystem::create_directory(p); }, none,
       unreadable, true},
      {"a FIFO", [](ProgramHarness&, const std::string& p) { mkfifo(p.c_str(), 0644); }, none,
       unreadable, true},
      {"a link loop",
       [](ProgramHarness&, const std::string& p) { std::filesystem::create_symlink(p, p); }, none,
       unreadable, true},
      {"no read permission",
       [](ProgramHarness& h, const std::string& p) {
         WriteFileBytes(p, ReadFileBytes(h.DataFile("DRAV2.JNL.kept")));
         chmod(p.c_str(), 0200);
       },
       none, unreadable, true},
      {"an open refused", nullptr, [] { fault::Arm(FileOp::kOpen, "DRAV2.JNL", 0, EACCES); },
       unreadable, true},
      {"its header's read failing", nullptr, [] { fault::Arm(FileOp::kRead, "DRAV2.JNL"); },
       unreadable, false},
      {"a record's read failing", nullptr, [] { fault::Arm(FileOp::kRead, "DRAV2.JNL", 1); },
       unreadable, false},
      {"no journal of ours",
       [](ProgramHarness&, const std::string& p) {
         WriteFileBytes(p, std::vector<uint8_t>(100, 'x'));
       },
       none, "DATA\\DRAV2.JNL is not a journal of drav2.", true},
      {"an empty file", [](ProgramHarness&, const std::string& p) { WriteFileBytes(p, {}); }, none,
       "DATA\\DRAV2.JNL is not a journal of drav2.", true},
  };
  const std::vector<std::vector<std::string>> modes = {
      {"--list", "--fields=1,20"},          {"--list", "--format=json", "--fields=1"},
      {"--dry-run", "2", "20", "EQU", "7"}, {"--dry-run", "--delete", "3"},
      {"--dry-run", "--fix-index"},         {"--stats"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Root reads it all the same; the refused open below stands for it there.
    if (std::string(c.what) == "no read permission" && geteuid() == 0) continue;
    ProgramHarness h(BbsOptions{.users = 5});  // a base with no finding of its own
    ASSERT_EQ(h.Run("2 20 EQU 5"), 0);
    const std::string journal = h.DataFile("DRAV2.JNL");
    std::vector<std::pair<int, std::string>> before;
    for (const auto& mode : modes) before.emplace_back(h.RunArgs(mode), h.Out());
    ASSERT_EQ(h.RunArgs({"--check"}), 0);
    ASSERT_EQ(h.Out(), "No findings in 5 records.\n");
    if (c.make) {
      std::filesystem::rename(journal, journal + ".kept");
      c.make(h, journal);
    }
    const std::vector<uint8_t> dat = h.Dat();
    const std::vector<uint8_t> idx = h.Idx();
    // The names found are told after the words, as the start-up's next row tells them.
    const std::string why =
        !c.why.empty()
            ? c.why
            : "DATA\\DRAV2.JNL matches more than one file. DATA/DRAV2.JNL  DATA/drav2.jnl";
    const std::string line = "drav2: " + why + "\n";
    for (size_t i = 0; i < modes.size(); ++i) {
      std::string shown;
      for (const std::string& arg : modes[i]) shown += arg + " ";
      SCOPED_TRACE(shown);
      c.arm();
      EXPECT_EQ(h.RunArgs(modes[i]), before[i].first);
      fault::Clear();
      EXPECT_EQ(h.Out(), before[i].second);
      EXPECT_EQ(h.Err(), line);
    }
    c.arm();
    EXPECT_EQ(h.RunArgs({"--check"}), 3);
    fault::Clear();
    EXPECT_EQ(h.Out(), why + "\n    1 journal that cannot be read\n1 findings in 5 records.\n");
    EXPECT_EQ(h.Err(), "") << "a finding, not a notice";
    c.arm();
    EXPECT_EQ(h.RunArgs({"--check", "--format=json"}), 3);
    fault::Clear();
    EXPECT_EQ(h.Out(), std::string() +
                           "{\"Record\":null,\"Kind\":\"journal-unreadable\",\"Field\":null,"
                           "\"Detail\":" +
                           nlohmann::json(why).dump() + "}\n");
    for (const std::vector<std::string>& shows_journal :
         {std::vector<std::string>{"--history"}, {"--undo", "--dry-run"}}) {
      c.arm();
      EXPECT_EQ(h.RunArgs(shows_journal), 1) << shows_journal[0];
      fault::Clear();
      EXPECT_EQ(h.Err(), line) << shows_journal[0];
    }
    if (c.writing_says_it) {
      c.arm();
      EXPECT_EQ(h.Run("2 20 EQU 9"), 1);
      fault::Clear();
      EXPECT_EQ(h.RowTrimmed(7), c.why + " Program aborted.");
    }
    EXPECT_EQ(h.Dat(), dat);
    EXPECT_EQ(h.Idx(), idx);
  }
}

// A change waiting for the journal's lock, which another process holds, is ended by
// an ending signal as any wait is: it says so, writes nothing, and the signal ends the
// program. The batch runs hold the signals around their change, so the wait must give
// way to a held one.
TEST(JournalProgram, AnEndingSignalEndsAWaitForTheJournalsLock) {
  for (const char* request : {"2 1 EQU NEWNAME", "ALL 24 PLUS 1", "--delete 2"}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(request) + ", signal " + std::to_string(sig));
      ProgramHarness h;
      ASSERT_EQ(h.RunArgs({"--recover"}), 0);  // the journal is made
      const std::string journal_path = h.DataFile("DRAV2.JNL");
      const std::vector<uint8_t> dat = h.Dat();
      const std::vector<uint8_t> idx = h.Idx();
      const std::vector<uint8_t> journal = ReadFileBytes(journal_path);
      int ready[2];
      int go[2];
      int err[2];
      ASSERT_EQ(pipe(ready), 0);
      ASSERT_EQ(pipe(go), 0);
      ASSERT_EQ(pipe(err), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        dup2(err[1], STDERR_FILENO);
        // Start-up is over at the change's first check of the files' names, just
        // before it takes the lock: the other process takes it then.
        fault::Observe([&, told = false](FileOp op, const std::string& path) mutable {
          if (told || op != FileOp::kStat || path.find("USERFILE") == std::string::npos) return;
          told = true;
          char c = 'r';
          if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
        });
        const std::string line = request;
        if (line.starts_with("--")) {
          (void)h.RunArgs({"--delete", "2"});
        } else {
          (void)h.Run(line);
        }
        _exit(0);
      }
      close(err[1]);
      char c = 0;
      ASSERT_EQ(read(ready[0], &c, 1), 1);
      const int holder = open(journal_path.c_str(), O_RDWR);
      ASSERT_GE(holder, 0);
      ASSERT_EQ(flock(holder, LOCK_EX), 0);
      ASSERT_EQ(write(go[1], &c, 1), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(child, sig);
      const int status = WaitOrKill(child, 500, "the wait went on after the signal");
      close(holder);
      const std::string said = ReadAll(err[0]);
      for (int fd : {ready[0], ready[1], go[0], go[1], err[0]}) close(fd);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
      EXPECT_EQ(said, "Stopped by signal after 0 records were written.\n");
      EXPECT_EQ(h.Dat(), dat);
      EXPECT_EQ(h.Idx(), idx);
      EXPECT_EQ(ReadFileBytes(journal_path), journal);
    }
  }
}

}  // namespace
