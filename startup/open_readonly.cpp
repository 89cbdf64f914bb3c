#include "startup/open_readonly.h"

#include "base/dospath.h"
#include "base/glyphs.h"
#include "startup/board_files.h"
#include "startup/failure.h"
#include "startup/open_journal.h"
#include "terminal/headless.h"
#include "userdb/journal_runs.h"

namespace {

// A step's failure as standard error shows it: the status says the program stopped.
// Its text is the board's bytes (a path from SYSPATHS.CFG among them), so each goes
// as its glyph in UTF-8, as the start-up's own row would show it.
std::string FailureLine(const StepResult& step) {
  constexpr std::string_view kAborted = " Program aborted.";
  std::string_view text = step.failure;
  if (text.ends_with(kAborted)) text.remove_suffix(kAborted.size());
  std::string board_text(text);
  if (!step.detail.empty()) board_text += " " + step.detail;
  return BoardTextLine(board_text);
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

enum class Pending { kNone, kOurs, kForeign };

// Read, never locked for writing and never recovered from: a run that holds the
// lock is making its change right now, and nothing is pending then. A journal of
// another user file is never recovered from here: what is pending there is not ours.
Pending RecoveryPending(const RecordFile& dat) {
  Journal journal;
  if (!journal.OpenReadOnly(JournalPathBeside(dat.Path())).ok()) return Pending::kNone;
  if (!journal.TryLockShared()) return Pending::kNone;
  if (!AnyPending(ReadRuns(journal))) return Pending::kNone;
  FileIdentity ours;
  dat.Identity(&ours.dev, &ours.ino);
  return journal.Header().dat == ours ? Pending::kOurs : Pending::kForeign;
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
  const Pending pending = RecoveryPending(board->db.dat);
  board->recovery_pending = pending == Pending::kOurs;
  board->foreign_pending = pending == Pending::kForeign;
  if (notice == PendingNotice::kOnStandardError && pending != Pending::kNone)
    err.WriteNow(std::string(board->recovery_pending ? kRecoveryPending : kForeignPending) + "\n");
  return std::nullopt;
}

int FailAfterOutput(OutputChannel& out, OutputChannel& err, const std::string& line) {
  (void)out.Flush();  // a failure of its own is told at the run's end
  err.WriteNow(line + "\n");
  return 1;
}
