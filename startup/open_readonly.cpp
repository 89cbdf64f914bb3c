#include "startup/open_readonly.h"

#include "base/dospath.h"
#include "base/glyphs.h"
#include "startup/board_files.h"
#include "startup/failure.h"
#include "startup/open_journal.h"
#include "terminal/headless.h"
#include "userdb/journal_runs.h"

namespace {

// A step's failure as a run that goes on tells it: its text without " Program
// aborted.", then its detail (the names found, say), in the board's bytes (a path from
// SYSPATHS.CFG among them).
std::string FailureText(const StepResult& step) {
  constexpr std::string_view kAborted = " Program aborted.";
  std::string_view text = step.failure;
  if (text.ends_with(kAborted)) text.remove_suffix(kAborted.size());
  std::string board_text(text);
  if (!step.detail.empty()) board_text += " " + step.detail;
  return board_text;
}

// A step's failure as standard error shows it: the status says the program stopped.
// Each byte goes as its glyph in UTF-8, as the start-up's own row would show it.
std::string FailureLine(const StepResult& step) {
  return BoardTextLine(FailureText(step));
}

StepResult OpenForReading(RecordFile& file, const std::string& dospath) {
  const FileLookup lookup = FileExists(dospath);
  if (StepResult failed = LookupFailure(lookup, dospath); !failed.ok()) return failed;
  if (!file.Open(lookup.path, false).ok() || file.Length() < 0)
    return Aborted(dospath, " cannot be read.");
  return {};
}

StepResult OpenDatabase(ReadOnlyBoard& board) {
  if (StepResult step = OpenForReading(board.db.idx, board.paths.idxpath); !step.ok()) return step;
  if (StepResult step = OpenForReading(board.db.dat, board.paths.datpath); !step.ok()) return step;
  const int64_t count = RecordCountForLength(board.db.dat.Length());
  if (count > kMaxRecords) return Aborted(board.paths.datpath, " holds more than 32767 records.");
  board.count = static_cast<int>(count);
  return {};
}

// Start-up's steps 1 to 5 in their order, their progress on a page nobody sees.
StepResult ReadBoard(ReadOnlyBoard& board) {
  HeadlessConsole unseen;
  if (StepResult step =
          LoadBoardFiles(unseen.console, &board.paths, &board.mainconfig, &board.networks);
      !step.ok())
    return step;
  return OpenDatabase(board);
}

enum class JournalState { kNone, kOurs, kForeign, kUnreadable };

// DRAV2.JNL as a run that may write finds it (startup/open_journal.cpp), read and
// never written: what would stop that run is kUnreadable, with why in *why. Never
// locked for writing and never recovered from: a run that holds the lock is making its
// change right now, and nothing is pending then. A journal of another user file is
// never recovered from here: what is pending there is not ours.
JournalState ReadJournalState(const ReadOnlyBoard& board, std::string* why) {
  const std::string& dospath = board.paths.jnlpath;
  const auto unreadable = [&](const StepResult& step) {
    *why = FailureText(step);
    return JournalState::kUnreadable;
  };
  const std::string path = JournalPathBeside(board.db.dat.Path());
  if (const std::vector<std::string> names = NamesIgnoringCase(path); names.size() > 1)
    return unreadable(LookupFailure({FileLookup::kAmbiguous, "", names}, dospath));
  const EntryState entry = ProbeEntry(path);
  if (entry == EntryState::kMissing) return JournalState::kNone;
  if (entry == EntryState::kUnreadable) return unreadable(Aborted(dospath, " cannot be read."));
  Journal journal;
  if (IoResult opened = journal.OpenReadOnly(path); !opened.ok()) {
    // Set aside since the look: a run that writes finds none there, or makes one.
    if (opened.err == ENOENT) return JournalState::kNone;
    return unreadable(Aborted(
        dospath, opened.err == EBADMSG ? " is not a journal of drav2." : " cannot be read."));
  }
  if (!journal.TryLockShared()) return JournalState::kNone;
  int64_t end = 0;
  const std::vector<JournalRun> runs = ReadRuns(journal, &end, RunDetail::kPending);
  // What lies past a failed read may be a change still to be made whole.
  if (end < 0) return unreadable(Aborted(dospath, " cannot be read."));
  if (!AnyPending(runs)) return JournalState::kNone;
  FileIdentity ours;
  board.db.dat.Identity(&ours.dev, &ours.ino);
  return journal.Header().dat == ours ? JournalState::kOurs : JournalState::kForeign;
}

}  // namespace

std::string BoardTextLine(std::string_view board_text) {
  std::string line = "drav2: ";
  for (char byte : board_text) AppendGlyph(line, static_cast<uint8_t>(byte), true);
  return line;
}

std::optional<std::string> OpenBoardReadOnly(ReadOnlyBoard* board, OutputChannel& err,
                                             PendingNotice notice) {
  const StepResult step = ReadBoard(*board);
  if (!step.ok()) return FailureLine(step);
  std::string why;
  const JournalState journal = ReadJournalState(*board, &why);
  board->recovery_pending = journal == JournalState::kOurs;
  board->foreign_pending = journal == JournalState::kForeign;
  if (journal == JournalState::kUnreadable) {
    if (notice == PendingNotice::kUnreadableFails) return BoardTextLine(why);
    board->journal_unreadable = why;
  }
  if (notice == PendingNotice::kAsFinding) return std::nullopt;
  // One line, whichever it is: the read-only run goes on as if there were no journal.
  if (journal == JournalState::kOurs) err.WriteNow(std::string(kRecoveryPending) + "\n");
  if (journal == JournalState::kForeign) err.WriteNow(std::string(kForeignPending) + "\n");
  if (journal == JournalState::kUnreadable) err.WriteNow(BoardTextLine(why) + "\n");
  return std::nullopt;
}

int FailAfterOutput(OutputChannel& out, OutputChannel& err, const std::string& line) {
  (void)out.Flush();  // a failure of its own is told at the run's end
  err.WriteNow(line + "\n");
  return 1;
}
