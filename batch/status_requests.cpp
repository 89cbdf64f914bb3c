/*
 * Carries out or previews deleting and undeleting users and mending the index. PlanStatusRequest
 * checks a request and yields the plan that both RunStatusRequest and PreviewStatusRequest take;
 * the run changes one record through ChangeUser or a range through ChangeUserRange, while the
 * preview only reads the selection. Both finish with the same count line in their own tense. The
 * index requests are paired likewise and share the lines about entries left alone. The runs hold
 * signals until their result has been reported.
 */
#include "batch/status_requests.h"

#include <array>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/output_channel.h"
#include "base/signals.h"
#include "batch/batch.h"
#include "batch/unfinished_run.h"
#include "userdb/change_range.h"
#include "userdb/delete.h"
#include "userdb/fix_index.h"

namespace {

constexpr int kResultColor = 10;
constexpr int kFailureColor = 12;

std::string Number(int n) {
  return std::to_string(n);
}

// Copies the member out of the raw bytes, so the result does not depend on rec afterwards.
// REQUIRES: rec holds all m.width bytes from m.offset on.
std::string TextOf(std::span<const uint8_t> rec, const Member& m) {
  return std::string(TrimBlanksAndNuls(std::string_view(
      reinterpret_cast<const char*>(rec.data()) + m.offset, static_cast<size_t>(m.width))));
}

// Where each record went.
struct StatusCounts {
  int changed = 0;
  int already = 0;  // already deleted (or, undeleting, already active)
  // Stays 0 for a plan naming one record, since OneRecord sets no where.
  int unmatched = 0;
};

// The flag ran chooses the tense: "3 records deleted, 1 already deleted, 0 did not match." after a
// run, and "3 records would be deleted, ..." in a preview.
std::string CountText(const StatusRequest& request, bool ran, const StatusCounts& counts) {
  const std::string verb = request.undelete ? "undeleted" : "deleted";
  std::string text = Number(counts.changed) + (ran ? " records " : " records would be ") + verb +
                     ", " + Number(counts.already) +
                     (request.undelete ? " already active, " : " already deleted, ") +
                     Number(counts.unmatched) + " did not match.";
  return text;
}

// The change D or U makes, when the entry is not already as asked.
bool ApplyStatus(const StatusRequest& request, UserRecord& user, IndexRecord& entry) {
  if (request.undelete) return ApplyUndelete(user, entry, request.security, request.timeperday);
  // Tested before ApplyDelete, so a user already deleted is left untouched and the caller can
  // count it as such.
  if (IsDeleted(entry)) return false;
  ApplyDelete(user, entry);
  return true;
}

// Uses the wording of an unfinished ALL run, with the mended count standing where that run gives
// its written records.
Message FailureLine(const IndexMendResult& result) {
  std::string text = FailureLineText(result.status, result.mended);
  if (!result.end_journaled) text += kNextStartUndoes;
  return {{kFailureColor, std::move(text)}};
}

}  // namespace

std::variant<StatusPlan, Message> PlanStatusRequest(const BatchRequest& req, int count,
                                                    const StatusRequest& change,
                                                    const Where* where) {
  if (!req.target_only)
    return Message{{kFailureColor, std::string("Only a record number or ALL follows ") +
                                       (change.undelete ? "--undelete." : "--delete.")}};
  // Records count from 1, so with a count of 0 every single number is refused. ALL skips this
  // test, and its range of 1 to 0 is then empty.
  if (!req.allusers && (req.user < 1 || req.user > count))
    return ErrorMessage(req, RequestError::kUserNumber);
  // Deleted users are included because undeleting has to reach them and deleting has to count
  // them. Choose therefore never answers kDeleted for these plans, and whatever is not chosen is
  // unmatched.
  return StatusPlan{change, req.allusers ? AllRecords(count, DeletedUsers::kIncluded, where)
                                         : OneRecord(req.user)};
}

int RunStatusRequest(const StatusPlan& plan, UserDatabase& db, Console& console,
                     const BoardLog& log) {
  const StatusRequest& request = plan.change;
  const RecordSelection& selection = plan.selection;
  // Held around the change and its report, so a signal never hides a failure.
  HeldSignals held;
  StatusCounts counts;
  if (!selection.all) {
    bool changed = false;
    // The callback assigns changed instead of adding to it, so the flag tells what the latest call
    // did to the record.
    const WriteStatus status = ChangeUser(
        db, selection.first,
        [&](UserRecord& user, IndexRecord& entry) { changed = ApplyStatus(request, user, entry); });
    // The stop is written straight to standard error before returning, because the end of the hold
    // lets the signal act.
    if (status.fault == ChangeFault::kInterrupted) {
      StandardError().WriteNow(StopText(0) + "\n");
      return 1;
    }
    if (!status.ok())
      return ShowRequestResult(console, log, false, {{{kFailureColor, FailureText(status) + "."}}});
    (changed ? counts.changed : counts.already) = 1;
    return ShowRequestResult(console, log, true,
                             {{{kResultColor, CountText(request, true, counts)}}});
  }
  // Counts the records ApplyStatus changed in the write pass; compared with the number written
  // once the range is done.
  int applied = 0;
  const RangeResult result =
      ChangeUserRange(db, selection.first, selection.last,
                      [&](int n, UserRecord& user, IndexRecord& entry, RangePass pass) {
                        // The callback makes the change in whichever pass it is called, but adds
                        // to the counts only in the write pass. A record seen in two passes is
                        // thus counted once.
                        const int counted = pass == RangePass::kWrite ? 1 : 0;
                        // The selection reads the fresh copy, as the change does.
                        if (selection.Choose(n, user.bytes, IsDeleted(entry)) != Choice::kChosen) {
                          counts.unmatched += counted;
                          return;
                        }
                        if (ApplyStatus(request, user, entry)) {
                          applied += counted;
                        } else {
                          counts.already += counted;
                        }
                      });
  // An unfinished run never reaches the count line below; its report says how many records were
  // written instead.
  if (result.stopped || !result.status.ok()) {
    const std::vector<Message> lines = UnfinishedRunLines(result);
    // Stopped by a signal alone: the signal ends the program as the hold is lifted.
    if (lines.empty()) return 1;
    return ShowRequestResult(console, log, false, lines);
  }
  counts.changed = result.written;
  // A record that was changed by the callback but not written joins those already as asked. With 5
  // applied and 4 written, changed is 4 and already grows by 1.
  counts.already += applied - result.written;
  return ShowRequestResult(console, log, true,
                           {{{kResultColor, CountText(request, true, counts)}}});
}

Status PreviewStatusRequest(const StatusPlan& plan, UserDatabase& db, const PreviewSink& line) {
  const StatusRequest& request = plan.change;
  StatusCounts counts;
  const std::string_view change = request.undelete ? ": deleted -> active" : ": active -> deleted";
  // Lines go to the sink while the records are being read, so they precede the count line, and
  // those sent before a read failure have already been delivered.
  Status read = ReadSelection(db, plan.selection, [&](const SelectedRecord& r) {
    if (r.choice != Choice::kChosen) {
      ++counts.unmatched;
    } else if (r.deleted != request.undelete) {
      // One test serves both requests: a record is already as asked when its deleted flag differs
      // from undelete. A deleted user (true) meets a delete request (false) here, and so does an
      // active user (false) an undelete request (true).
      ++counts.already;
    } else {
      ++counts.changed;
      line("Record " + Number(r.n) + ", " + TextOf(r.user, um::name) + std::string(change));
    }
  });
  if (!read.ok()) return read;
  line(CountText(request, false, counts));
  return {};
}

// The entry's members that differ, one line each, as --dry-run shows a change.
void MendLines(int n, const IndexRecord& was, const IndexRecord& now, const PreviewSink& line) {
  const std::string head = "Record " + Number(n) + ", index ";
  const int64_t was_recno = GetInt(was, im::recno);
  const int64_t now_recno = GetInt(now, im::recno);
  if (was_recno != now_recno)
    line(head + "record number: " + std::to_string(was_recno) + " -> " + std::to_string(now_recno));
  const auto text = [&](const Member& m, std::string_view label) {
    const std::string old_text = GetText(was, m);
    const std::string new_text = GetText(now, m);
    // The untrimmed texts are compared, so a difference that only the trimming below removes still
    // gets its line.
    if (old_text == new_text) return;
    line(head + std::string(label) + ": \"" + std::string(TrimBlanksAndNuls(old_text)) +
         "\" -> \"" + std::string(TrimBlanksAndNuls(new_text)) + "\"");
  };
  text(im::name, "name");
  text(im::handle, "handle");
}

namespace {

// A line for each entry the mend leaves as it is, and why.
std::vector<std::string> LeftLines(const IndexShape& shape) {
  std::vector<std::string> lines;
  // With 10 records and 12 entries the line names entries 11 to 12.
  if (shape.entries > shape.records) {
    lines.push_back("Index entries " + Number(shape.records + 1) + " to " + Number(shape.entries) +
                    " are past the end of USERFILE.DAT; left as they are.");
  }
  if (shape.partial_entry) {
    std::string line =
        "USERFILE.IDX ends in a partial entry " + Number(shape.entries + 1) + ", left as it is";
    // The partial entry sits where entry entries + 1 belongs, so only records beyond that one make
    // the extra clause true. With 5 whole entries, 8 records add the clause for records 7 and 8,
    // while 6 records do not.
    if (shape.records > shape.entries + 1) line += "; none added after it";
    lines.push_back(line + ".");
  }
  if (shape.partial_record)
    lines.push_back("USERFILE.DAT ends in a partial record " + Number(shape.records + 1) +
                    "; left as it is.");
  return lines;
}

std::string MendCountText(const IndexMendResult& result, bool ran) {
  return Number(result.mended) +
         (ran ? " index entries mended, " : " index entries would be mended, ") +
         Number(result.added) + (ran ? " added, " : " would be added, ") + Number(result.left) +
         " left as they are.";
}

}  // namespace

int RunFixIndexRequest(Console& console, UserDatabase& db, const BoardLog& log) {
  // Declared first so that it is destroyed last, after the result has been shown and logged.
  HeldSignals held;
  const IndexMendResult result = FixIndex(db);
  std::vector<Message> lines;
  for (const std::string& line : LeftLines(result.shape)) lines.push_back({{7, line}});
  if (result.stopped) {
    const std::string stop =
        "Stopped by signal after " + Number(result.mended) + " index entries were written.";
    // A failure has to be shown even though a signal is waiting. Taking the signal keeps it from
    // ending the program when the hold is lifted, and the failure line goes ahead of the stop
    // line.
    if (!result.status.ok()) {
      TakePendingEndingSignals();
      lines.push_back(FailureLine(result));
      lines.push_back({{kFailureColor, stop}});
      return ShowRequestResult(console, log, false, lines);
    }
    // Stopped by the signal alone: only this text is written, and the lines gathered about entries
    // left alone are not shown.
    StandardError().WriteNow(stop + "\n");
    return 1;
  }
  if (!result.status.ok()) {
    lines.push_back(FailureLine(result));
    return ShowRequestResult(console, log, false, lines);
  }
  lines.push_back({{kResultColor, MendCountText(result, true)}});
  return ShowRequestResult(console, log, true, lines);
}

Status PreviewFixIndex(UserDatabase& db, const PreviewSink& line) {
  // The callbacks pass each entry to the sink as PreviewIndexMend reports it, so the entries left
  // alone come after them here, whereas a run lists those first.
  IndexMendReports reports;
  reports.mended = [&](int n, const IndexRecord& was, const IndexRecord& now) {
    MendLines(n, was, now, line);
  };
  reports.added = [&](int n, const IndexRecord& added) {
    line("Record " + Number(n) + ", index entry added: \"" +
         std::string(TrimBlanksAndNuls(GetText(added, im::name))) + "\"");
  };
  const IndexMendResult result = PreviewIndexMend(db, reports);
  // The change status becomes a plain Status carrying its text; the left and count lines are then
  // omitted.
  if (!result.status.ok()) return Status::Failure(FailureText(result.status));
  for (const std::string& left : LeftLines(result.shape)) line(left);
  line(MendCountText(result, false));
  return {};
}
