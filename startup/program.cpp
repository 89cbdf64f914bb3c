#include "startup/program.h"

#include <signal.h>

#include <variant>

#include "base/glyphs.h"
#include "base/signals.h"
#include "batch/batch.h"
#include "batch/status_requests.h"
#include "batch/syntax.h"
#include "board/log.h"
#include "browser/loop.h"
#include "screen/primitives.h"
#include "startup/banner.h"
#include "startup/board_dir.h"
#include "startup/board_files.h"
#include "startup/commandline.h"
#include "startup/dosbox_drives.h"
#include "startup/failure.h"
#include "startup/journal_modes.h"
#include "startup/listing_edit_modes.h"
#include "startup/open_files.h"
#include "startup/open_journal.h"
#include "startup/readonly_modes.h"
#include "startup/run_request.h"
#include "startup/shown_options.h"
#include "userdb/append.h"

namespace {

constexpr const char* kNeedsTerminal =
    "drav2: the interactive editor needs a terminal; give a batch command line, or ? for its "
    "syntax.\n";

// Every way out: the files closed, colour 7 on 0; the screen stays as it is.
int EndProgram(ProgramState& state, int status) {
  state.db.idx.Close();
  state.db.dat.Close();
  state.console.Color(7, 0);
  state.console.Flush();
  return status;
}

int StartupFailed(ProgramState& state, const StepResult& step) {
  Console& console = state.console;
  console.Locate(7, 1);
  console.Color(12, 0);
  console.SetRowStream(RowStream::kError);
  // A long data path can make the message wider than the screen: it goes on the
  // next row rather than being cut, so it is whole on screen and when printed.
  for (size_t at = 0; at < step.failure.size(); at += kCols)
    console.PrintLine(std::string_view(step.failure).substr(at, kCols));
  console.Color(7, 0);
  // Row 8 may still hold the rebuild's notice, longer than the detail.
  for (size_t at = 0; at < step.detail.size(); at += kCols) {
    const int row = console.Row();
    console.Print(kBlankLine);
    console.Locate(row, 1);
    console.PrintLine(std::string_view(step.detail).substr(at, kCols));
  }
  console.SetRowStream(RowStream::kOutput);
  return EndProgram(state, 1);
}

int RunInteractive(ProgramState& state) {
  BrowserSession session(state.console, state.db, state.networks, state.log, state.browse);
  session.undelete_security = state.mainconfig.defaultsecurity();
  session.undelete_timeperday = state.mainconfig.defaulttimeperday();
  session.append_template = state.append_template;
  return InteractiveLoop(session);
}

// A request checked into a plan against the open files, then run; or refused.
int RunBatchCommand(ProgramState& state, const BatchRequest& req, const Where* where,
                    std::string_view misplaced) {
  const std::variant<BatchPlan, Message> plan = PlanBatchRequest(req, state.browse.count, where);
  if (const auto* refusal = std::get_if<Message>(&plan))
    return RefuseRequest(state.console, state.log, *refusal, misplaced);
  return RunBatchRequest(std::get<BatchPlan>(plan), state.db, state.networks, state.console,
                         state.log);
}

int RunStatusCommand(ProgramState& state, const RunRequest& run, const Where* where,
                     std::string_view misplaced) {
  StatusRequest change;
  change.undelete = run.undelete;
  change.security = state.mainconfig.defaultsecurity();
  change.timeperday = state.mainconfig.defaulttimeperday();
  const std::variant<StatusPlan, Message> plan =
      PlanStatusRequest(run.batch, state.browse.count, change, where);
  if (const auto* refusal = std::get_if<Message>(&plan))
    return RefuseRequest(state.console, state.log, *refusal, misplaced);
  return RunStatusRequest(std::get<StatusPlan>(plan), state.db, state.console, state.log);
}

}  // namespace

// The six steps in their fixed order; each prints its own progress. Then the
// journal: what a crash left half done is recovered before anything else.
StepResult RunStartup(ProgramState& state, RunKind kind, std::string text) {
  if (StepResult step =
          LoadBoardFiles(state.console, &state.paths, &state.mainconfig, &state.networks);
      !step.ok())
    return step;
  state.log.logpath = state.paths.logpath;
  if (StepResult step = OpenUserDatabase(state); !step.ok()) return step;
  if (StepResult step = OpenJournal(state, kind, 0, std::move(text)); !step.ok()) return step;
  state.append_template =
      BuildAppendTemplate(state.mainconfig.defaultsecurity(), state.mainconfig.defaulttimeperday());
  return {};
}

int RunProgram(ProgramState& state, const ProgramOptions& options, std::string_view raw_commandline,
               const Surroundings& env) {
  IgnoreFileSizeSignal();
  state.commandline = CommandLineText(raw_commandline);
  // The options are read and checked before the banner, and before any file is opened.
  const std::variant<RunRequest, RunRequestError> read = ReadRunRequest(options, state.commandline);
  if (const auto* error = std::get_if<RunRequestError>(&read)) {
    env.err->WriteNow(error->message + "\n");
    return EndProgram(state, 1);
  }
  if (options.board) {
    if (std::optional<std::string> failure = EnterBoardDirectory(*options.board)) {
      env.err->WriteNow(*failure + "\n");
      return EndProgram(state, 1);
    }
  }
  if (std::optional<std::string> failure = MapDosboxDrives(options.dosbox)) {
    env.err->WriteNow(*failure + "\n");
    return EndProgram(state, 1);
  }
  const RunRequest& run = std::get<RunRequest>(read);
  const Where* where = run.where ? &*run.where : nullptr;
  // The selection is shown and logged in front of the request, so the board's log
  // says which users a change chose.
  std::string shown = ShownOptions(options) + SafeCommandLine(state.commandline);
  if (state.commandline.empty() && !shown.empty()) shown.pop_back();  // --fix-index alone
  if (run.mode == RunMode::kList)
    return EndProgram(state, RunListMode(run.list, *env.out, *env.err));
  if (run.mode == RunMode::kCheck)
    return EndProgram(state, RunCheckMode(run.check_format, *env.out, *env.err));
  if (run.mode == RunMode::kStats) {
    StatsRequest stats = run.stats;
    stats.utf8 = LocaleIsUtf8();
    return EndProgram(state, RunStatsMode(stats, *env.out, *env.err));
  }
  if (run.mode == RunMode::kStatus && run.dry_run) {
    return EndProgram(state, RunStatusPreviewMode(state.console, run.batch, shown, run.undelete,
                                                  where, *env.out, *env.err, options.misplaced));
  }
  if (run.mode == RunMode::kFixIndex && run.dry_run)
    return EndProgram(state, RunFixIndexPreviewMode(*env.out, *env.err));
  if (run.mode == RunMode::kRecover) {
    // Its lines are written once the files are whole: a reader gone by then is a lost
    // output (status 4, as for an applied request), not an end by SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    return EndProgram(state, RunRecoverMode(*env.out, *env.err, &state.request_applied));
  }
  if (run.mode == RunMode::kHistory) return EndProgram(state, RunHistoryMode(*env.out, *env.err));
  if (run.mode == RunMode::kUndo) {
    // Its lines are written once the undo is made: a reader gone by then is a lost
    // output (status 4), not an end by SIGPIPE that hides that the undo was made.
    if (!run.dry_run) signal(SIGPIPE, SIG_IGN);
    const int status = RunUndoMode(run.undo, run.dry_run, shown, *env.out, *env.err);
    // An undo that was made and only its lines lost must not be repeated by a script:
    // a second --undo would take back the run before it.
    state.request_applied = !run.dry_run && status == 0;
    return EndProgram(state, status);
  }
  if (run.mode == RunMode::kApply)
    return EndProgram(state, RunApplyMode(run, shown, env, &state.request_applied));
  if (run.mode == RunMode::kEdit)
    return EndProgram(state, RunEditMode(run, shown, env, &state.request_applied));
  if (run.mode == RunMode::kPreview) {
    return EndProgram(state, RunPreviewMode(state.console, run.batch, shown, where, *env.out,
                                            *env.err, options.misplaced));
  }

  Console& console = state.console;
  ShowBanner(console);
  if (!state.commandline.empty() && state.commandline.front() == '?') {
    ShowBatchSyntax(console);
    return EndProgram(state, 0);
  }

  // Decided before any file is read, so a run without a terminal touches nothing.
  const bool interactive = state.commandline.empty() && run.mode != RunMode::kFixIndex;
  if (interactive && !(env.enter_full_screen && env.enter_full_screen())) {
    env.err->WriteNow(kNeedsTerminal);
    return EndProgram(state, 2);
  }

  if (StepResult step = interactive ? RunStartup(state, RunKind::kInteractive, "")
                                    : RunStartup(state, RunKind::kBatch, shown);
      !step.ok())
    return StartupFailed(state, step);
  // In batch the page is printed at the end; in full screen the log keeps it.
  for (const std::string& line : state.recovery.lines) console.PrintLine(line);

  if (interactive) {
    LogLine(state.log, InteractiveStartLine());
    return EndProgram(state, RunInteractive(state));
  }
  LogLine(state.log, BatchStartLine());
  LogLine(state.log, CommandLineLogLine(shown));
  console.Color(15, 0);
  console.PrintLine("Command Line: " + shown);
  int status = 0;
  if (run.mode == RunMode::kFixIndex) {
    status = RunFixIndexRequest(console, state.db, state.log);
  } else if (run.mode == RunMode::kStatus) {
    status = RunStatusCommand(state, run, where, options.misplaced);
  } else {
    status = RunBatchCommand(state, run.batch, where, options.misplaced);
  }
  state.request_applied = status == 0;
  return EndProgram(state, status);
}
