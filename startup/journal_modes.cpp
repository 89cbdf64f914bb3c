#include "startup/journal_modes.h"

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/signals.h"
#include "batch/preview.h"
#include "batch/result_text.h"
#include "batch/shown_value.h"
#include "batch/status_requests.h"
#include "batch/unfinished_run.h"
#include "board/log.h"
#include "report/preview_lines.h"
#include "startup/open_journal.h"
#include "startup/open_readonly.h"
#include "startup/program.h"
#include "terminal/headless.h"
#include "userdb/fields.h"
#include "userdb/journal_fields.h"
#include "userdb/journal_runs.h"
#include "userdb/undo.h"

namespace {

std::string When(int64_t time) {
  const auto t = static_cast<std::time_t>(time);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string StateOf(const std::vector<JournalRun>& runs, const JournalRun& run) {
  if (run.Pending()) return "unfinished";
  if (run.put_back) return "put back after a crash";
  if (IsUndone(runs, run)) return "undone";
  if (IsPartlyUndone(runs, run)) return "partly undone";
  return "done";
}

std::string Records(int n) {
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

// What --history says a run changed: "up to" where the journal knows only its plan.
std::string RecordsOf(const JournalRun& run) {
  return (run.records_at_most ? "up to " : "") + Records(run.records);
}

// The bytes of numbered field `info` in a user record: field 10 is its whole group.
std::pair<int, int> Span(const FieldInfo& info) {
  const int begin = info.member.offset;
  if (info.kind == FieldKind::kForwarding) return {begin, um::fwdtonet.offset + um::fwdtonet.width};
  return {begin, begin + info.member.width};
}

bool Differs(const UserRecord& a, const UserRecord& b, const FieldInfo& info) {
  const auto [begin, end] = Span(info);
  return !std::equal(a.bytes.begin() + begin, a.bytes.begin() + end, b.bytes.begin() + begin);
}

bool Overlaps(const JournalField& f, const FieldInfo& info) {
  const auto [begin, end] = Span(info);
  const int64_t from = f.offset % kUserRecordSize;
  const int64_t to = from + static_cast<int64_t>(f.was.size());
  return begin < to && from < end;
}

// "Record N, label: now -> back" for each field the undo changes, as --dry-run shows
// a batch change (the password as its mask); the index's members as --fix-index
// shows them; and a line for each field the board changed since. In the board's bytes.
void SayRecord(const UndoneRecord& r, const NetworkTable& networks, const PreviewSink& line) {
  const std::string head = "Record " + std::to_string(r.n) + ", ";
  const bool cut = r.length == UndoneRecord::Length::kCut;
  if (r.length != UndoneRecord::Length::kSame && r.whole) {
    const UserRecord& named = cut ? r.user_was : r.user;
    line(head + std::string(TrimBlanksAndNuls(GetText(named, um::name))) +
         (cut ? ": appended -> taken back" : ": taken back -> appended"));
  } else if (r.length != UndoneRecord::Length::kSame) {
    line(head + (cut ? "index entry: added -> taken back" : "index entry: taken back -> added"));
  }
  // A user gone or back as a whole is one line; otherwise each field that changes.
  if (!r.whole) {
    for (const FieldInfo& info : kFields) {
      if (!Differs(r.user_was, r.user, info)) continue;
      line(ChangeLineText(r.n, info.number, ShownValue(r.user_was, info.number, networks),
                          ShownValue(r.user, info.number, networks)));
    }
    if (r.length == UndoneRecord::Length::kSame) MendLines(r.n, r.entry_was, r.entry, line);
  }
  bool index_left = false;
  for (const JournalField& f : r.left) index_left = index_left || f.file == JournalFileId::kIndex;
  for (const FieldInfo& info : kFields) {
    bool left = false;
    for (const JournalField& f : r.left)
      left = left || (f.file == JournalFileId::kUser && Overlaps(f, info));
    if (left)
      line(head + std::string(info.label) + " " + ShownValue(r.user, info.number, networks) +
           " changed since; left as it is.");
  }
  if (index_left) line(head + "index entry changed since; left as it is.");
  if (r.length_left)
    line(head + std::string(TrimBlanksAndNuls(GetText(r.user, um::name))) +
         ": the files' lengths or this record changed since; left as it is.");
}

std::string CountLine(const UndoResult& result, bool dry_run) {
  return std::to_string(result.put_back) +
         (dry_run ? " records would be put back, " : " records put back, ") +
         std::to_string(result.changed_since) + " records changed since and left as they are.";
}

// The run --undo takes back, or the refusal that says why there is none.
std::variant<JournalRun, std::string> Target(const std::vector<JournalRun>& runs,
                                             std::optional<uint64_t> id) {
  if (!id) {
    if (std::optional<JournalRun> run = NewestToUndo(runs)) return *run;
    return std::string("drav2: the journal holds no run to undo.");
  }
  const std::string name = "drav2: run " + std::to_string(*id);
  for (const JournalRun& run : runs) {
    if (run.id != *id) continue;
    if (run.put_back) return name + " was put back after a crash; nothing to undo.";
    if (run.records == 0) return name + " changed nothing.";
    for (const JournalRun& other : runs) {
      if (other.begin.kind == RunKind::kUndo && other.begin.target == run.id &&
          IsUndone(runs, run) && !IsUndone(runs, other) && other.done && !other.ended &&
          !other.put_back)
        return name + " is undone already; drav2 --undo=" + std::to_string(other.id) +
               " redoes it.";
    }
    return run;
  }
  return "drav2: the journal holds no run " + std::to_string(*id) + " (drav2 --history).";
}

int Said(const UndoResult& result, const NetworkTable& networks, bool dry_run, OutputChannel& out,
         OutputChannel& err) {
  PreviewLines lines(out, err);
  if (!result.status.ok()) return lines.Finish(Status::Failure(FailureText(result.status)));
  for (const UndoneRecord& r : result.records) SayRecord(r, networks, lines.Sink());
  lines.Write(CountLine(result, dry_run));
  return lines.Finish({});
}

// An undo that failed part-way says, as ALL does, how many records it had written
// (what it wrote stays), and whether the next start undoes it.
int SayUnfinished(const UndoResult& result, OutputChannel& out, OutputChannel& err) {
  RangeResult range;
  range.status = result.status;
  range.written = result.written;
  range.stopped = result.stopped;
  range.end_journaled = result.end_journaled;
  (void)out.Flush();
  std::string text = "drav2: ";
  for (const Message& line : UnfinishedRunLines(range)) {
    for (const MessagePart& part : line) text += part.text;
    text += "\n";
  }
  err.WriteNow(text);
  return 1;
}

// The runs the journal holds for the modes that only read it; nullopt, or the failure.
// A journal made beside another user file (a copy, a restored backup) holds none of
// this board's runs: it is named, and the next run that writes sets it aside.
std::optional<std::string> BoardRuns(const ReadOnlyBoard& board, Journal& journal,
                                     std::vector<JournalRun>* runs, OutputChannel& err) {
  const std::string path = JournalPathBeside(board.db.dat.Path());
  if (ProbeEntry(path) == EntryState::kMissing) return std::nullopt;
  if (IoResult opened = journal.OpenReadOnly(path); !opened.ok())
    return BoardTextLine(board.paths.jnlpath + (opened.err == EBADMSG
                                                    ? " is not a journal of drav2."
                                                    : " cannot be read."));
  FileIdentity dat;
  board.db.dat.Identity(&dat.dev, &dat.ino);
  if (!(journal.Header().dat == dat)) {
    err.WriteNow(BoardTextLine(board.paths.jnlpath +
                               " is a journal of another user file; it holds no run of this one.") +
                 "\n");
    return std::nullopt;
  }
  // A read that failed would show fewer runs, and --undo might take back an older one.
  int64_t end = 0;
  *runs = ReadRuns(journal, &end);
  if (end < 0) return BoardTextLine(board.paths.jnlpath + " cannot be read.");
  return std::nullopt;
}

// The board opened read-only and the runs its journal holds; a failure is its message.
std::optional<std::string> ReadBoardRuns(ReadOnlyBoard& board, Journal& journal,
                                         std::vector<JournalRun>* runs, OutputChannel& err) {
  if (std::optional<std::string> failure =
          OpenBoardReadOnly(&board, err, PendingNotice::kUnreadableFails))
    return failure;
  return BoardRuns(board, journal, runs, err);
}

int PreviewUndoMode(std::optional<uint64_t> id, OutputChannel& out, OutputChannel& err) {
  ReadOnlyBoard board;
  Journal journal;
  std::vector<JournalRun> runs;
  if (std::optional<std::string> failure = ReadBoardRuns(board, journal, &runs, err))
    return FailAfterOutput(out, err, *failure);
  const std::variant<JournalRun, std::string> target = Target(runs, id);
  if (const auto* refusal = std::get_if<std::string>(&target))
    return FailAfterOutput(out, err, *refusal);
  const UndoResult result = PreviewUndo(board.db, journal, std::get<JournalRun>(target));
  return Said(result, board.networks, true, out, err);
}

}  // namespace

int RunRecoverMode(OutputChannel& out, OutputChannel& err, bool* recovered) {
  QuietRun run;
  const StepResult step = RunStartup(run.state, RunKind::kBatch, "--recover");
  if (!step.ok()) return FailAfterOutput(out, err, BoardTextLine(step.failure));
  *recovered = !run.state.recovery.Nothing();
  if (run.state.recovery.Nothing()) out.Write("Nothing to recover.\n");
  for (const std::string& line : run.state.recovery.lines) out.Write(line + "\n");
  return 0;
}

int RunHistoryMode(OutputChannel& out, OutputChannel& err) {
  ReadOnlyBoard board;
  Journal journal;
  std::vector<JournalRun> runs;
  if (std::optional<std::string> failure = ReadBoardRuns(board, journal, &runs, err))
    return FailAfterOutput(out, err, *failure);
  PreviewLines lines(out, err);
  bool any = false;
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (run->units.empty()) continue;  // a run that changed nothing is no run here
    any = true;
    // A run whose begin a compaction dropped while it was open (an older drav2 did not
    // write it again) has no date nor command line in the journal.
    const bool begun = run->begin.time != 0;
    std::string text = run->begin.kind == RunKind::kInteractive ? "interactive" : run->begin.text;
    if (!begun) text = "command line not kept";
    // A bare --undo says which run it took back.
    if (run->begin.kind == RunKind::kUndo && text.find("--undo=") == std::string::npos)
      text += " (run " + std::to_string(run->begin.target) + ")";
    // The command line is logged in its safe form; its bytes go as the board's glyphs.
    lines.Write(std::to_string(run->id) + "  " +
                (begun ? When(run->begin.time) : "date not kept      ") + "  " + text + "  " +
                RecordsOf(*run) + "  " + StateOf(runs, *run));
  }
  if (!any) out.Write("The journal holds no runs.\n");
  return 0;
}

int RunUndoMode(std::optional<uint64_t> id, bool dry_run, std::string_view shown,
                OutputChannel& out, OutputChannel& err) {
  if (dry_run) return PreviewUndoMode(id, out, err);
  QuietRun run;
  ProgramState& state = run.state;
  if (StepResult step = RunStartup(state, RunKind::kUndo, std::string(shown)); !step.ok())
    return FailAfterOutput(out, err, BoardTextLine(step.failure));
  Journal& journal = state.journal;
  if (!journal.IsOpen())
    return FailAfterOutput(out, err, "drav2: the journal holds no run to undo.");
  // A signal that comes meanwhile, also while another run holds the lock, ends the
  // program once the outcome is told.
  HeldSignals held;
  // Held from the choice to the end mark, so no other run's change comes between.
  const JournalLock lock(&journal);
  if (lock.interrupted()) {
    err.WriteNow(StopText(0) + "\n");
    return 1;
  }
  if (!lock.ok())
    return FailAfterOutput(out, err, "drav2: Journal write failed; nothing was changed.");
  int64_t end = 0;
  const std::vector<JournalRun> runs = ReadRuns(journal, &end);
  if (end < 0)
    return FailAfterOutput(out, err, BoardTextLine(state.paths.jnlpath + " cannot be read."));
  const std::variant<JournalRun, std::string> target = Target(runs, id);
  if (const auto* refusal = std::get_if<std::string>(&target))
    return FailAfterOutput(out, err, *refusal);
  const JournalRun& undone = std::get<JournalRun>(target);
  journal.StartRun(RunKind::kUndo, undone.id, std::string(shown));
  LogLine(state.log, BatchStartLine());
  LogLine(state.log, CommandLineLogLine(shown));
  const UndoResult result = UndoRun(state.db, journal, undone);
  if (result.stopped && result.status.ok()) {
    (void)out.Flush();
    err.WriteNow(StopText(result.written) + "\n");
    return 1;
  }
  if (!result.status.ok()) return SayUnfinished(result, out, err);
  return Said(result, state.networks, false, out, err);
}
