// --history and --undo through the whole program: every kind of run taken back
// byte for byte, a field the board changed since left and counted, an undo of an
// undo redoing what it undid, and the preview and the history writing nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/ascii.h"
#include "base/files.h"
#include "tests/support/child.h"
#include "tests/support/file_image.h"
#include "tests/support/harness.h"
#include "userdb/journal.h"
#include "userdb/records.h"

namespace {

struct Board {
  std::vector<uint8_t> dat;
  std::vector<uint8_t> idx;
  bool operator==(const Board&) const = default;
};

Board Files(const ProgramHarness& h) {
  return {h.Dat(), h.Idx()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int FirstActive(int from) {
  while (IsGeneratedDeleted(from, 1)) ++from;
  return from;
}
int FirstDeleted(int from) {
  while (!IsGeneratedDeleted(from, 1)) ++from;
  return from;
}

std::string Journal(const ProgramHarness& h) {
  const std::vector<uint8_t> bytes = ReadFileBytes(h.DataFile("DRAV2.JNL"));
  return std::string(bytes.begin(), bytes.end());
}

// A change killed at its first write to USERFILE.DAT: journalled, never finished.
ChildRun KillAtTheUserFilesWrite(ProgramHarness& h) {
  ChildRun run;
  RunInChild(
      [&](int) {
        fault::Observe([](FileOp op, const std::string& path) {
          if (op == FileOp::kWrite && path.find("USERFILE.DAT") != std::string::npos)
            raise(SIGKILL);
        });
        h.Run("2 1 EQU NEWNAME");
      },
      &run);
  return run;
}

// Each kind of run: made, taken back by --undo to the files it found byte for byte,
// and then made again by --undo=ID of that undo, to the files it left.
struct Kind {
  const char* what;
  std::function<void(ProgramHarness&)> damage;  // the board as the run finds it
  std::vector<std::string> args;                // a batch run; empty: keys
  std::string keys;
};

TEST(UndoProgram, EveryKindOfRunIsTakenBackWholeAndAnUndoOfTheUndoRedoesIt) {
  const std::string active = std::to_string(FirstActive(5));
  const std::string deleted = std::to_string(FirstDeleted(1));
  // The index three entries short of the user file, as outside damage leaves it.
  const auto short_index = [](ProgramHarness& h) {
    std::filesystem::resize_file(h.DataFile("USERFILE.IDX"), 37 * kIndexRecordSize);
  };
  // A listing of names and levels, and its copy with two levels raised.
  const auto edited_listing = [](ProgramHarness& h) {
    ASSERT_EQ(h.RunArgs({"--list", "--fields=1,20"}), 0);
    WriteFileBytes("base.tsv", std::vector<uint8_t>(h.Out().begin(), h.Out().end()));
    std::vector<std::string> rows = Lines(h.Out());
    std::string edited;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i == 2 || i == 5) rows[i] = rows[i].substr(0, rows[i].rfind('\t')) + "\t99";
      edited += rows[i] + "\n";
    }
    WriteFileBytes("edit.tsv", std::vector<uint8_t>(edited.begin(), edited.end()));
  };
  const Kind kinds[] = {
      {"a batch request", {}, {"4", "1", "EQU", "NEWNAME"}, ""},
      {"ALL", {}, {"ALL", "24", "PLUS", "1"}, ""},
      {"D", {}, {}, "G" + active + "\rDy Q"},
      {"U", {}, {}, "G" + deleted + "\rU Q"},
      {"A", {}, {}, "AyQ"},
      {"A, then an edit of the new user", {}, {}, "AyE1\r\x19NEWUSER\rQ"},
      {"an interactive session",
       {},
       {},
       "G3\rE1\r\x19"
       "FIRST\rE1\r\x19SECOND\rE20\r\x19"
       "99\rG7\rE2\r\x19"
       "555-1212\rQ"},
      {"--delete ALL --where", {}, {"--where=Security<100", "--delete", "ALL"}, ""},
      {"--undelete", {}, {"--undelete", deleted}, ""},
      {"--apply", edited_listing, {"--apply=edit.tsv", "--base=base.tsv"}, ""},
      {"--fix-index adding the entries a short index lacks", short_index, {"--fix-index"}, ""},
      {"--delete ALL on a short index", short_index, {"--delete", "ALL"}, ""},
      {"A on a short index", short_index, {}, "AyQ"},
      {"--fix-index",
       [](ProgramHarness& h) {
         IndexRecord e = h.Entry(7);
         SetInt(e.bytes, im::recno, 70);
         h.PutEntry(7, e);
         IndexRecord f = h.Entry(9);
         SetText(f.bytes, im::name, "STALE NAME");
         h.PutEntry(9, f);
       },
       {"--fix-index"},
       ""},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    ProgramHarness h;
    if (kind.damage) kind.damage(h);
    const Board before = Files(h);
    int status = 0;
    if (kind.args.empty()) {
      h.keys().Type(kind.keys);
      status = h.Run("");
    } else {
      status = h.RunArgs(kind.args);
    }
    ASSERT_EQ(status, 0) << h.Err();
    const Board after = Files(h);
    ASSERT_NE(after, before) << "the run changed nothing";

    ASSERT_EQ(h.RunArgs({"--undo"}), 0) << h.Err();
    const std::vector<std::string> out = Lines(h.Out());
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(
        out.back().ends_with(" records put back, 0 records changed since and left as "
                             "they are."))
        << out.back();
    EXPECT_EQ(out.back().substr(0, 2) == "0 ", false) << out.back();
    EXPECT_EQ(Files(h), before);
    // The history counts what the undo put back, as it said (a short index's entries
    // taken back as one tail among them).
    const int put_back = std::stoi(out.back());
    const std::string counted =
        "  " + std::to_string(put_back) + (put_back == 1 ? " record" : " records") + "  ";

    const std::vector<std::string> history = Lines((h.RunArgs({"--history"}), h.Out()));
    ASSERT_EQ(history.size(), 2u) << h.Out();
    EXPECT_TRUE(history[0].starts_with("2  ")) << history[0];
    EXPECT_TRUE(history[0].ends_with(counted + "done")) << history[0];
    EXPECT_TRUE(history[1].ends_with("  undone")) << history[1];
    if (kind.args.empty()) {
      EXPECT_NE(history[1].find("  interactive  "), std::string::npos);
    }

    ASSERT_EQ(h.RunArgs({"--undo=2"}), 0) << h.Err();
    EXPECT_EQ(Files(h), after) << h.Out();
    EXPECT_EQ(std::stoi(Lines(h.Out()).back()), put_back) << h.Out();
    const std::vector<std::string> redone = Lines((h.RunArgs({"--history"}), h.Out()));
    EXPECT_TRUE(redone[0].ends_with(counted + "done")) << redone[0];
    EXPECT_TRUE(redone[1].ends_with("  undone"));
  }
}

TEST(UndoProgram, AFieldTheBoardChangedSinceIsLeftAndCounted) {
  ProgramHarness h;
  const Board before = Files(h);
  ASSERT_EQ(h.Run("ALL 20 EQU 5"), 0);
  const int board = FirstActive(6);
  UserRecord changed = h.User(board);
  SetInt(changed.bytes, um::security, 77);  // the board raised it since
  h.PutUser(board, changed);
  UserRecord other = h.User(board + 1);
  SetText(other.bytes, um::laston, "122526");  // another field: ours still goes back
  h.PutUser(board + 1, other);

  EXPECT_EQ(h.RunArgs({"--undo"}), 0);
  const std::vector<std::string> out = Lines(h.Out());
  int active = 0;
  for (int n = 1; n <= 40; ++n) active += !IsGeneratedDeleted(n, 1);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), std::to_string(active - 1) +
                            " records put back, 1 records changed since and left as they are.");
  const std::string left =
      "Record " + std::to_string(board) + ", Security: 77 changed since; left as it is.";
  EXPECT_NE(std::find(out.begin(), out.end(), left), out.end()) << h.Out();
  for (int n = 1; n <= 40; ++n) {
    UserRecord want = RecordOf<UserRecord>(std::span<const uint8_t>(before.dat), n);
    if (n == board) want = changed;
    if (n == board + 1) SetText(want.bytes, um::laston, "122526");
    EXPECT_EQ(h.User(n), want) << n;
  }
  EXPECT_EQ(h.Idx(), before.idx);
}

// ALL journals what it will change before it writes, then reads each stretch afresh:
// a field the board changed in between is journaled again as found, so the undo puts
// back the board's value, not the one the plan saw.
TEST(UndoProgram, AFieldTheBoardChangedBeforeAllWroteItGoesBackToTheBoardsValue) {
  ProgramHarness h;
  const Board before = Files(h);
  const int board = FirstActive(6);
  UserRecord raised = h.User(board);
  SetInt(raised.bytes, um::calls, 1000);
  bool planned = false;
  // The first record written to the journal past its header holds the plan's group.
  fault::ObserveWrites([&](const std::string& path, int64_t offset, int64_t) {
    if (path.find("DRAV2.JNL") == std::string::npos || offset == 0 || planned) return;
    planned = true;
    h.PutUser(board, raised);
  });
  ASSERT_EQ(h.Run("ALL 24 PLUS 1"), 0) << h.Err();
  fault::Clear();
  ASSERT_TRUE(planned);
  EXPECT_EQ(GetInt(h.User(board), um::calls), 1001);
  // The plan's group, and the one record found changed: every other record was
  // written as planned.
  ::Journal journal;
  ASSERT_TRUE(journal.OpenReadOnly(h.DataFile("DRAV2.JNL")).ok());
  std::vector<size_t> groups;
  journal.ForEach([&](const JournalRecord& rec, int64_t) {
    if (rec.type == JournalType::kGroup) groups.push_back(rec.fields.size());
  });
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1], 1u);

  EXPECT_EQ(h.RunArgs({"--undo"}), 0) << h.Err();
  for (int n = 1; n <= 40; ++n) {
    const UserRecord want =
        n == board ? raised : RecordOf<UserRecord>(std::span<const uint8_t>(before.dat), n);
    EXPECT_EQ(GetInt(h.User(n), um::calls), GetInt(want, um::calls)) << n;
    EXPECT_TRUE(h.User(n) == want) << n;
  }
}

TEST(UndoProgram, EachUndoTakesTheNextOlderRunAndTheLogSaysWhatRan) {
  ProgramHarness h;
  const Board before = Files(h);
  ASSERT_EQ(h.Run("3 20 EQU 77"), 0);
  const Board first = Files(h);
  ASSERT_EQ(h.Run("ALL 24 PLUS 1"), 0);
  const size_t logged = h.LogLines().size();

  ASSERT_EQ(h.RunArgs({"--undo"}), 0);
  EXPECT_EQ(Files(h), first);
  const std::vector<std::string> log = h.LogLines();
  ASSERT_EQ(log.size(), logged + 2);
  EXPECT_EQ(log.back(), "Command Line: --undo");

  ASSERT_EQ(h.RunArgs({"--undo"}), 0);
  EXPECT_EQ(h.Out(),
            "Record 3, Security: 77 -> " +
                std::to_string(GetInt(RecordOf<UserRecord>(std::span<const uint8_t>(before.dat), 3),
                                      um::security)) +
                "\n1 records put back, 0 records changed since and left as they are.\n");
  EXPECT_EQ(Files(h), before);
  EXPECT_EQ(h.RunArgs({"--undo"}), 1);
  EXPECT_EQ(h.Err(), "drav2: the journal holds no run to undo.\n");
  EXPECT_EQ(Files(h), before);
}

TEST(UndoProgram, ThePreviewAndTheHistoryWriteNothing) {
  ProgramHarness h;
  ASSERT_EQ(h.Run("ALL 24 PLUS 1"), 0);
  const Board after = Files(h);
  const std::string journal = Journal(h);
  const std::vector<std::string> log = h.LogLines();

  ASSERT_EQ(h.RunArgs({"--undo", "--dry-run"}), 0) << h.Err();
  const std::string preview = h.Out();
  ASSERT_EQ(h.RunArgs({"--history"}), 0);
  const std::regex line(R"(1  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d  ALL 24 PLUS 1  \d+ records  done)");
  EXPECT_TRUE(std::regex_match(Lines(h.Out()).at(0), line)) << h.Out();
  EXPECT_EQ(Files(h), after);
  EXPECT_EQ(Journal(h), journal);
  EXPECT_EQ(h.LogLines(), log);

  // The preview says what the undo then does, but for the count line's tense.
  ASSERT_EQ(h.RunArgs({"--undo"}), 0);
  std::string said = preview;
  const size_t at = said.find(" records would be put back,");
  ASSERT_NE(at, std::string::npos) << said;
  said.replace(at, std::string(" records would be put back,").size(), " records put back,");
  EXPECT_EQ(h.Out(), said);
}

TEST(UndoProgram, TheHistorySaysAChangeIsPendingAndLeavesIt) {
  ProgramHarness h;
  const ChildRun run = KillAtTheUserFilesWrite(h);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  const std::string journal = Journal(h);
  EXPECT_EQ(h.RunArgs({"--history"}), 0);
  EXPECT_EQ(h.Err(),
            "drav2: DRAV2.JNL holds a change a crash left unfinished; drav2 --recover makes it "
            "whole.\n");
  EXPECT_TRUE(h.Out().ends_with("  2 1 EQU NEWNAME  1 record  unfinished\n")) << h.Out();
  EXPECT_EQ(Journal(h), journal);
}

TEST(UndoProgram, WhatCannotBeUndoneIsRefusedAndChangesNothing) {
  ProgramHarness h;
  EXPECT_EQ(h.RunArgs({"--history"}), 0);
  EXPECT_EQ(h.Out(), "The journal holds no runs.\n");
  EXPECT_EQ(h.RunArgs({"--undo"}), 1);
  EXPECT_EQ(h.Err(), "drav2: the journal holds no run to undo.\n");
  ASSERT_EQ(h.Run("2 1 EQU NEWNAME"), 0);
  const Board after = Files(h);
  const struct {
    std::vector<std::string> args;
    const char* err;
  } refusals[] = {
      {{"--undo=9"}, "drav2: the journal holds no run 9 (drav2 --history).\n"},
      {{"--undo=x1"}, "drav2: --undo=ID takes a run's number from drav2 --history.\n"},
      {{"--undo=0"}, "drav2: --undo=ID takes a run's number from drav2 --history.\n"},
      {{"--undo="}, "drav2: option --undo needs a value after =: --undo=ID\nTry 'drav2 --help'.\n"},
      {{"--undo", "2", "1", "EQU", "X"}, "drav2: --undo takes only --dry-run.\n"},
      {{"--undo", "--list"}, "drav2: --undo takes only --dry-run.\n"},
      {{"--undo", "--delete", "5"}, "drav2: --undo takes only --dry-run.\n"},
      {{"--history", "--dry-run"}, "drav2: --history is given alone.\n"},
      {{"--recover", "--fix-index"}, "drav2: --recover is given alone.\n"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.args[0] + " " + (r.args.size() > 1 ? r.args[1] : ""));
    EXPECT_EQ(h.RunArgs(r.args), 1);
    EXPECT_EQ(h.Err(), r.err);
    EXPECT_EQ(Files(h), after);
  }
  ASSERT_EQ(h.RunArgs({"--undo"}), 0);
  EXPECT_EQ(h.RunArgs({"--undo=1"}), 1);
  EXPECT_EQ(h.Err(), "drav2: run 1 is undone already; drav2 --undo=2 redoes it.\n");
}

// An append is taken back only while both files end where it left them.
TEST(UndoProgram, AnAppendIsLeftWhenTheBoardAddedAUserSince) {
  ProgramHarness h;
  h.keys().Type("AyQ");
  ASSERT_EQ(h.Run(""), 0);
  std::vector<uint8_t> dat = h.Dat();
  const UserRecord board_user = MakeUser(50, 1);
  dat.insert(dat.end(), board_user.bytes.begin(), board_user.bytes.end());
  WriteFileBytes(h.DataFile("USERFILE.DAT"), dat);
  const Board after = Files(h);
  EXPECT_EQ(h.RunArgs({"--undo"}), 0);
  const std::string name = GetText(h.User(41), um::name);
  EXPECT_EQ(h.Out(), "Record 41, " + std::string(TrimBlanksAndNuls(name)) +
                         ": the files' lengths or this record changed since; left as it is.\n"
                         "0 records put back, 1 records changed since and left as they are.\n");
  EXPECT_EQ(Files(h), after);
}

// The line of an append taken back names the user it takes away, and the line of
// the undo of that the user it brings back.
TEST(UndoProgram, AnAppendTakenBackIsNamedByItsUser) {
  ProgramHarness h;
  h.keys().Type("AyQ");
  ASSERT_EQ(h.Run(""), 0);
  const std::string name(TrimBlanksAndNuls(GetText(h.User(41), um::name)));
  ASSERT_FALSE(name.empty());
  ASSERT_EQ(h.RunArgs({"--undo", "--dry-run"}), 0);
  EXPECT_EQ(Lines(h.Out()).front(), "Record 41, " + name + ": appended -> taken back");
  ASSERT_EQ(h.RunArgs({"--undo"}), 0);
  EXPECT_EQ(Lines(h.Out()).front(), "Record 41, " + name + ": appended -> taken back");
  ASSERT_EQ(h.RunArgs({"--undo=2"}), 0);
  EXPECT_EQ(Lines(h.Out()).front(), "Record 41, " + name + ": taken back -> appended");
}

// A journal copied in from another board (or left beside a restored backup) holds
// none of this board's runs: the modes that only read it say so and show none, and
// one that is no journal at all is named as such.
TEST(UndoProgram, TheReadingModesShowNoRunOfAnotherBoardsJournal) {
  ProgramHarness other;
  ASSERT_EQ(other.RunArgs({"3", "20", "EQU", "77"}), 0);
  ProgramHarness h;
  WriteFileBytes(h.DataFile("DRAV2.JNL"), ReadFileBytes(other.DataFile("DRAV2.JNL")));
  const Board before = Files(h);
  const std::string note =
      "drav2: DATA\\DRAV2.JNL is a journal of another user file; it holds no run of this one.\n";
  EXPECT_EQ(h.RunArgs({"--history"}), 0);
  EXPECT_EQ(h.Out(), "The journal holds no runs.\n");
  EXPECT_EQ(h.Err(), note);
  EXPECT_EQ(h.RunArgs({"--undo", "--dry-run"}), 1);
  EXPECT_EQ(h.Out(), "");
  EXPECT_EQ(h.Err(), note + "drav2: the journal holds no run to undo.\n");
  EXPECT_EQ(Files(h), before);

  EXPECT_EQ(h.RunArgs({"--list", "--fields=1"}), 0);
  EXPECT_EQ(h.Err(), "");

  WriteFileBytes(h.DataFile("DRAV2.JNL"), {'n', 'o', 't', ' ', 'o', 'n', 'e'});
  EXPECT_EQ(h.RunArgs({"--history"}), 1);
  EXPECT_EQ(h.Err(), "drav2: DATA\\DRAV2.JNL is not a journal of drav2.\n");
}

// A read of the journal that fails, wherever it falls, is a failure of its own:
// never a shorter history, nor an older run taken back in place of the newest.
TEST(UndoProgram, AJournalReadThatFailsIsAFailureNeverFewerRuns) {
  const std::vector<std::vector<std::string>> modes = {
      {"--history"}, {"--undo", "--dry-run"}, {"--undo"}};
  for (const std::vector<std::string>& mode : modes) {
    SCOPED_TRACE(mode.size() == 1 ? mode[0] : mode[0] + " " + mode[1]);
    ProgramHarness h;
    ASSERT_EQ(h.RunArgs({"2", "20", "EQU", "5"}), 0);
    ASSERT_EQ(h.RunArgs({"3", "20", "EQU", "6"}), 0);
    ASSERT_EQ(h.RunArgs({"4", "20", "EQU", "7"}), 0);
    const Board before = Files(h);
    const std::string journal = Journal(h);
    // The whole outcome, and how many reads of the journal it takes.
    int reads = 0;
    fault::Observe([&](FileOp op, const std::string& path) {
      reads += op == FileOp::kRead && path.find("DRAV2.JNL") != std::string::npos;
    });
    ASSERT_EQ(h.RunArgs(mode), 0);
    fault::Clear();
    const std::string whole = h.Out();
    const Board undone = Files(h);
    ASSERT_GT(reads, 2);
    for (int skip = 0; skip < reads; ++skip) {
      SCOPED_TRACE(skip);
      WriteFileBytes(h.DataFile("USERFILE.DAT"), before.dat);
      WriteFileBytes(h.DataFile("USERFILE.IDX"), before.idx);
      WriteFileBytes(h.DataFile("DRAV2.JNL"), std::vector<uint8_t>(journal.begin(), journal.end()));
      fault::Arm(FileOp::kRead, "DRAV2.JNL", skip);
      const int status = h.RunArgs(mode);
      fault::Clear();
      if (status == 0) {
        EXPECT_EQ(h.Out(), whole);
        EXPECT_EQ(Files(h), undone);
      } else {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(h.Out(), "");
        EXPECT_NE(h.Err(), "");
        EXPECT_EQ(Files(h), before);
      }
    }
  }
}

// Another board's journal with a change a crash left unfinished is no change of
// this board: the modes that only read say what the writing modes then do (refuse
// it), never that --recover makes it whole, which --recover refuses too.
TEST(UndoProgram, AnotherBoardsUnfinishedJournalIsNamedAsSuchNeverAsPending) {
  ProgramHarness other;
  const ChildRun run = KillAtTheUserFilesWrite(other);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  ProgramHarness h;
  WriteFileBytes(h.DataFile("DRAV2.JNL"), ReadFileBytes(other.DataFile("DRAV2.JNL")));
  const Board before = Files(h);
  const std::string journal = Journal(h);
  const std::string foreign =
      "drav2: DRAV2.JNL holds unfinished changes of another user file; no run that writes "
      "starts until it is moved back beside that file (drav2 --recover there makes them "
      "whole).\n";
  const std::string none =
      "drav2: DATA\\DRAV2.JNL is a journal of another user file; it holds no run of this one.\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } modes[] = {
      {{"--list", "--fields=1"}, 0, foreign},
      {{"--dry-run", "2", "1", "EQU", "X"}, 0, foreign},
      {{"--history"}, 0, foreign + none},
      {{"--undo", "--dry-run"}, 1, foreign + none + "drav2: the journal holds no run to undo.\n"},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.args[0]);
    EXPECT_EQ(h.RunArgs(mode.args), mode.status);
    EXPECT_EQ(h.Err(), mode.err);
    EXPECT_EQ(h.Err().find("drav2 --recover makes it whole"), std::string::npos);
  }
  EXPECT_EQ(h.RunArgs({"--check"}), 3);
  EXPECT_EQ(h.Err(), "");
  EXPECT_EQ(h.Out().find("recovery-pending"), std::string::npos) << h.Out();
  EXPECT_EQ(h.Out().find("change a crash left unfinished"), std::string::npos) << h.Out();
  EXPECT_NE(h.Out().find("DRAV2.JNL holds unfinished changes of another user file"),
            std::string::npos)
      << h.Out();
  // What the notices say the writing modes do.
  EXPECT_EQ(h.RunArgs({"--recover"}), 1);
  EXPECT_EQ(h.Err(),
            "drav2: DATA\\DRAV2.JNL holds unfinished changes of another user file. Program "
            "aborted.\n");
  EXPECT_EQ(Files(h), before);
  EXPECT_EQ(Journal(h), journal);
}

// The journal is locked only while a change is made, so a cron run is never kept
// waiting by an editor left open; the session is still one run.
TEST(UndoProgram, AnInteractiveSessionHoldsTheLockOnlyWhileAChangeIsMade) {
  ProgramHarness h;
  const Board before = Files(h);
  int free_waits = 0;
  int waits = 0;
  h.keys().on_wait = [&](size_t) {
    const int fd = open(h.DataFile("DRAV2.JNL").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ++waits;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) ++free_waits;
    close(fd);
  };
  h.keys().Type("G3\rE1\r\x19ONE\rG4\rE1\r\x19TWO\rQ");
  ASSERT_EQ(h.Run(""), 0);
  EXPECT_GT(waits, 4);
  EXPECT_EQ(free_waits, waits);
  ASSERT_EQ(h.RunArgs({"--history"}), 0);
  EXPECT_EQ(Lines(h.Out()).size(), 1u) << h.Out();
  EXPECT_TRUE(h.Out().ends_with("  interactive  2 records  done\n")) << h.Out();
  ASSERT_EQ(h.RunArgs({"--undo"}), 0);
  EXPECT_EQ(Files(h), before);
}

// An undo that stops part-way, by a signal or a failure, while it takes back the
// users a run appended or after that: its message, its journal end (so --history)
// and the redo of it all agree on what it put back, and the redo brings back exactly
// the files the run had left.
// An undo stopped part-way leaves its target partly undone: its redo brings back what
// it put back, and a bare --undo takes the same target again and puts back the rest,
// the fields and the append already back being nothing to do.
TEST(UndoProgram, AnUndoStoppedPartWayCountsWhatItPutBackAndItsRedoBringsThatBack) {
  struct Stop {
    const char* what;
    int signal_at = 0;  // SIGTERM at this write to DRAV2.JNL (from 1): the run's step
    std::vector<std::tuple<FileOp, const char*, int>> faults;
    int written;
    std::string err;
  };
  const Stop stops[] = {
      {"a signal while the newest append is taken back",
       1,
       {},
       1,
       "Stopped by signal after 1 records were written.\n"},
      {"a signal while the first stretch of fields is written",
       3,
       {},
       3,
       "Stopped by signal after 3 records were written.\n"},
      {"a failed journal write before the older append",
       0,
       {{FileOp::kWrite, "DRAV2.JNL", 1}},
       1,
       "drav2: Journal write failed; 1 records were written before it.\n"},
      {"a failed cut of the index in the older append: its user file's cut put back",
       0,
       {{FileOp::kTruncate, "USERFILE.IDX", 1}},
       1,
       "drav2: Write to USERFILE.IDX failed at record 151; 1 records were written before "
       "it.\n"},
  };
  for (const Stop& stop : stops)
    for (const bool finish : {false, true}) {
      SCOPED_TRACE(std::string(stop.what) + (finish ? ", then a bare --undo" : ", then its redo"));
      ProgramHarness h(BbsOptions{150});
      // An older run, which a bare --undo must not reach while run 2 is partly undone.
      ASSERT_EQ(h.RunArgs({std::to_string(FirstActive(5)), "20", "EQU", "77"}), 0) << h.Err();
      const Board before = Files(h);
      // Two users appended, then records 3 and 140 (two stretches apart) renamed.
      h.keys().Type(
          "AyAyG3\rE1\r\x19"
          "FIRST\rG140\rE1\r\x19"
          "SECOND\rQ");
      ASSERT_EQ(h.Run(""), 0);
      ASSERT_EQ(h.DatSize(), 152u * kUserRecordSize);
      const Board after = Files(h);

      ChildRun run;
      RunInChild(
          [&](int fd) {
            // The signal is caught once the hold lifts, so the run's lines can be read.
            struct sigaction caught {};
            caught.sa_handler = [](int) {};
            sigaction(SIGTERM, &caught, nullptr);
            fault::Observe([&, calls = 0](FileOp op, const std::string& path) mutable {
              if (op == FileOp::kWrite && path.find("DRAV2.JNL") != std::string::npos &&
                  ++calls == stop.signal_at)
                kill(getpid(), SIGTERM);
            });
            for (const auto& [op, file, skip] : stop.faults) fault::Arm(op, file, skip);
            const int status = h.RunArgs({"--undo"});
            fault::Clear();
            const std::string said = std::to_string(status) + "\n" + h.Err();
            ssize_t ignored = write(fd, said.data(), said.size());
            (void)ignored;
          },
          &run);
      ASSERT_TRUE(WIFEXITED(run.status)) << run.out;
      EXPECT_EQ(run.out, "1\n" + stop.err);
      // The two users appended go back before the fields: the newest first.
      EXPECT_EQ(h.DatSize(), (stop.signal_at == 3 ? 150u : 151u) * kUserRecordSize);
      EXPECT_EQ(h.IdxSize(), (stop.signal_at == 3 ? 150u : 151u) * kIndexRecordSize);

      ASSERT_EQ(h.RunArgs({"--history"}), 0);
      const std::vector<std::string> history = Lines(h.Out());
      ASSERT_EQ(history.size(), 3u) << h.Out();
      EXPECT_TRUE(history[0].ends_with("  --undo (run 2)  " + std::to_string(stop.written) +
                                       (stop.written == 1 ? " record" : " records") + "  done"))
          << history[0];
      EXPECT_TRUE(history[1].ends_with("  4 records  partly undone")) << history[1];

      if (!finish) {
        EXPECT_EQ(h.RunArgs({"--undo=3"}), 0) << h.Err();
        EXPECT_TRUE(h.Out().ends_with(std::to_string(stop.written) +
                                      " records put back, 0 records changed since and left as "
                                      "they are.\n"))
            << h.Out();
        EXPECT_EQ(Files(h), after);
        continue;
      }
      // Run 2 changed four records: the rest of them go back, the newest append (taken
      // back by every stop) is not named.
      EXPECT_EQ(h.RunArgs({"--undo"}), 0) << h.Err();
      EXPECT_TRUE(h.Out().ends_with(std::to_string(4 - stop.written) +
                                    " records put back, 0 records changed since and left as "
                                    "they are.\n"))
          << h.Out();
      EXPECT_EQ(h.Out().find("Record 152"), std::string::npos) << h.Out();
      EXPECT_EQ(Files(h), before);
      ASSERT_EQ(h.RunArgs({"--history"}), 0);
      const std::vector<std::string> finished = Lines(h.Out());
      ASSERT_EQ(finished.size(), 4u) << h.Out();
      EXPECT_TRUE(finished[0].ends_with("  --undo (run 2)  " + std::to_string(4 - stop.written) +
                                        (stop.written == 3 ? " record" : " records") + "  done"))
          << finished[0];
      EXPECT_TRUE(finished[2].ends_with("  4 records  undone")) << finished[2];
      EXPECT_TRUE(finished[3].ends_with("  1 record  done")) << finished[3];

      // The stopped undo redone after that (where the files still end where it left
      // them: it took back both appends): its part is back and the run partly undone
      // again, and the next bare --undo takes that part back.
      if (stop.signal_at != 3) continue;
      ASSERT_EQ(h.RunArgs({"--undo=3"}), 0) << h.Err();
      EXPECT_EQ(Files(h).dat.size(), after.dat.size());
      ASSERT_EQ(h.RunArgs({"--history"}), 0);
      EXPECT_TRUE(Lines(h.Out())[3].ends_with("  4 records  partly undone")) << h.Out();
      EXPECT_EQ(h.RunArgs({"--undo"}), 0) << h.Err();
      EXPECT_TRUE(
          h.Out().ends_with(" records put back, 0 records changed since and left as "
                            "they are.\n"))
          << h.Out();
      EXPECT_EQ(Files(h), before);
    }
}

// An undo killed part-way is undone as a whole by the next start: --recover and
// --history count what the undo had put back by then (the users it took back, a
// short index's entries taken back as one tail), and the files are as the run left
// them.
TEST(UndoProgram, AnUndoKilledPartWayIsPutBackAndCountedAsFarAsItGot) {
  const auto two_appends_and_their_names = [](ProgramHarness& h) {
    h.keys().Type(
        "AyAyG3\rE1\r\x19"
        "FIRST\rG140\rE1\r\x19"
        "SECOND\rQ");
    ASSERT_EQ(h.Run(""), 0);
  };
  const struct {
    const char* what;
    int users;
    std::function<void(ProgramHarness&)> make;  // the run the undo takes back
    int killed_at;  // SIGKILL at this write to DRAV2.JNL (from 1): the undo's step
    int put_back;
  } kills[] = {
      {"after the two appends, before the fields", 150, two_appends_and_their_names, 3, 2},
      {"after the fields, before its end", 150, two_appends_and_their_names, 4, 4},
      {"after a short index's added entries were cut", 40,
       [](ProgramHarness& h) {
         std::filesystem::resize_file(h.DataFile("USERFILE.IDX"), 37 * kIndexRecordSize);
         ASSERT_EQ(h.RunArgs({"--fix-index"}), 0);
       },
       2, 3},
  };
  for (const auto& kill : kills) {
    SCOPED_TRACE(kill.what);
    ProgramHarness h(BbsOptions{kill.users});
    kill.make(h);
    const Board after = Files(h);
    ChildRun run;
    RunInChild(
        [&](int) {
          fault::Observe([&, calls = 0](FileOp op, const std::string& path) mutable {
            if (op == FileOp::kWrite && path.find("DRAV2.JNL") != std::string::npos &&
                ++calls == kill.killed_at)
              raise(SIGKILL);
          });
          h.RunArgs({"--undo"});
        },
        &run);
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "the undo was not stopped";
    ASSERT_NE(Files(h), after) << "it had put something back";

    ASSERT_EQ(h.RunArgs({"--recover"}), 0);
    EXPECT_EQ(h.Out(),
              "Undid run 2 as a whole: " + std::to_string(kill.put_back) + " records put back.\n");
    EXPECT_EQ(Files(h), after);
    ASSERT_EQ(h.RunArgs({"--history"}), 0);
    EXPECT_EQ(
        Lines(h.Out()).front().substr(Lines(h.Out()).front().find("  --undo")),
        "  --undo (run 1)  " + std::to_string(kill.put_back) + " records  put back after a crash")
        << h.Out();
  }
}

}  // namespace
