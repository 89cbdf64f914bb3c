/*
 * Runs the requests that read the board and leave it unchanged. Each run opens its own
 * ReadOnlyBoard, ends through FailAfterOutput when that fails, and then hands the database to the
 * listing, statistics, audit or preview code, which streams to out. The two previews that take a
 * batch request plan it against the board's record count first, because a refusal belongs on the
 * console and a valid preview on the stream. The check run gathers its findings in one page and
 * takes its exit status from their count.
 */
#include "startup/readonly_modes.h"

#include <string>
#include <variant>

#include "batch/batch.h"
#include "batch/preview.h"
#include "batch/status_requests.h"
#include "report/findings.h"
#include "report/preview_lines.h"
#include "startup/banner.h"
#include "startup/open_readonly.h"
#include "userdb/audit.h"

namespace {

constexpr int kFindings = 3;

}  // namespace

int RunListMode(const ListRequest& request, OutputChannel& out, OutputChannel& err) {
  ReadOnlyBoard board;
  if (std::optional<std::string> failure = OpenBoardReadOnly(&board, err))
    return FailAfterOutput(out, err, *failure);
  // Rows may already have gone to out when this fails, hence FailAfterOutput with both channels
  // and not a bare message on err.
  const Status result = ListRecords(board.db, board.networks, request, out);
  if (!result.ok()) return FailAfterOutput(out, err, "drav2: " + result.failure() + ".");
  return 0;
}

int RunStatsMode(const StatsRequest& request, OutputChannel& out, OutputChannel& err) {
  ReadOnlyBoard board;
  if (std::optional<std::string> failure = OpenBoardReadOnly(&board, err))
    return FailAfterOutput(out, err, *failure);
  const Status result = WriteUserStats(board.db, request, out);
  if (!result.ok()) return FailAfterOutput(out, err, "drav2: " + result.failure() + ".");
  return 0;
}

int RunCheckMode(std::optional<ListFormat> format, OutputChannel& out, OutputChannel& err) {
  ReadOnlyBoard board;
  // The journal's pending states are asked for as findings here; the board's flags are turned into
  // them after the audit.
  if (std::optional<std::string> failure =
          OpenBoardReadOnly(&board, err, PendingNotice::kAsFinding))
    return FailAfterOutput(out, err, *failure);
  const FindingsWriter writer(format);
  // Findings are written into one page, which goes out uncopied whenever it is full.
  ListText page;
  // The size is tested after a finding has been appended, so the page can run past the stretch;
  // the extra quarter is room for that.
  page.Room(kOutputStretch + kOutputStretch / 4);
  writer.AppendHeader(page);
  AuditResult result = AuditDatabase(board.db, [&](const Finding& finding) {
    writer.AppendFinding(finding, page);
    if (page.size() >= kOutputStretch) {
      out.Write(page.view());
      page.clear();
    }
  });
  // The page may still hold findings that were not sent. They go out before the failure is told,
  // and no summary follows, since the counts would cover part of the database.
  if (!result.status.ok()) {
    out.Write(page.view());
    return FailAfterOutput(out, err, "drav2: " + result.status.failure() + ".");
  }
  // Findings like the others: the files may disagree until it is made whole; one that
  // cannot be read stops every run that writes, and may hide such a change.
  const auto add = [&](const Finding& finding) {
    // No size test here: at most three findings are added this way, and they leave with the final
    // page. Both counters must rise together, because the summary is written from result and the
    // exit status from result.findings.
    writer.AppendFinding(finding, page);
    ++result.findings;
    ++result.by_kind[static_cast<size_t>(finding.kind)];
  };
  // These must come before AppendSummary to be counted in it. An audit that found nothing on a
  // board with recovery_pending ends with one finding and exit status 3.
  if (board.recovery_pending) add({.kind = FindingKind::kRecoveryPending});
  if (board.foreign_pending) add({.kind = FindingKind::kForeignJournal});
  if (!board.journal_unreadable.empty())
    add({.kind = FindingKind::kJournalUnreadable, .text = board.journal_unreadable});
  writer.AppendSummary(result, page);
  out.Write(page.view());
  return result.findings == 0 ? 0 : kFindings;
}

int RunPreviewMode(Console& console, const BatchRequest& req, std::string_view shown,
                   const Where* where, OutputChannel& out, OutputChannel& err,
                   std::string_view misplaced) {
  ReadOnlyBoard board;
  if (std::optional<std::string> failure = OpenBoardReadOnly(&board, err))
    return FailAfterOutput(out, err, *failure);
  // Printed before the request is planned, so that a refusal stands under the banner and the
  // command line.
  ShowBanner(console);
  console.Color(15, 0);
  console.PrintLine("Command Line: " + std::string(shown));
  const std::variant<BatchPlan, Message> plan = PlanBatchRequest(req, board.count, where);
  if (const auto* refusal = std::get_if<Message>(&plan))
    return RefuseRequest(console, BoardLog{}, *refusal, misplaced);  // a preview logs nothing
  console.Cls();  // a valid preview is its stream alone
  PreviewLines lines(out, err);
  return lines.Finish(
      PreviewBatchRequest(std::get<BatchPlan>(plan), board.db, board.networks, lines.Sink()));
}

int RunStatusPreviewMode(Console& console, const BatchRequest& req, std::string_view shown,
                         bool undelete, const Where* where, OutputChannel& out, OutputChannel& err,
                         std::string_view misplaced) {
  ReadOnlyBoard board;
  if (std::optional<std::string> failure = OpenBoardReadOnly(&board, err))
    return FailAfterOutput(out, err, *failure);
  ShowBanner(console);
  console.Color(15, 0);
  console.PrintLine("Command Line: " + std::string(shown));
  // Carries just the direction of the change; the record number or ALL stays in req.
  StatusRequest change;
  change.undelete = undelete;
  const std::variant<StatusPlan, Message> plan = PlanStatusRequest(req, board.count, change, where);
  if (const auto* refusal = std::get_if<Message>(&plan))
    return RefuseRequest(console, BoardLog{}, *refusal, misplaced);  // a preview logs nothing
  console.Cls();  // a valid preview is its stream alone
  PreviewLines lines(out, err);
  return lines.Finish(PreviewStatusRequest(std::get<StatusPlan>(plan), board.db, lines.Sink()));
}

// There is no request text to plan or refuse here, so this preview needs neither a console nor a
// banner.
int RunFixIndexPreviewMode(OutputChannel& out, OutputChannel& err) {
  ReadOnlyBoard board;
  if (std::optional<std::string> failure = OpenBoardReadOnly(&board, err))
    return FailAfterOutput(out, err, *failure);
  PreviewLines lines(out, err);
  return lines.Finish(PreviewFixIndex(board.db, lines.Sink()));
}
