// D, U and A: the whole-record commands that write.
#include <string>

#include "base/signals.h"
#include "browser/record_commands.h"
#include "screen/primitives.h"
#include "userdb/append.h"
#include "userdb/delete.h"

namespace {

// A change's failure: waited on, or, when an ending signal came while it was
// written, the failure the run ends on (false).
bool ReportFailure(Console& console, bool ending, const std::string& text) {
  if (ending) {
    EndWithFailure(console, 12, text);
    return false;
  }
  ReportAndWait(console, 12, text);
  return true;
}

// A signal that came while the change waited for the journal's lock ends the run
// as it is, with nothing written: it is no failure to tell.
bool Done(const WriteStatus& status) {
  return status.ok() || status.fault == ChangeFault::kInterrupted;
}

std::string RefusalText(const AppendResult& result) {
  switch (result.outcome) {
    case AppendOutcome::kFull:
      return "Cannot append: the user file holds 32767 records. Press any key to resume.";
    case AppendOutcome::kUserFileChanged:
      return "Cannot append: USERFILE.DAT changed; restart drav2. Press any key to resume.";
    case AppendOutcome::kPartialRecord:
      return "Cannot append: USERFILE.DAT ends in a partial record. Press any key to resume.";
    case AppendOutcome::kIndexChanged:
      return "Cannot append: USERFILE.IDX changed; restart drav2. Press any key to resume.";
    case AppendOutcome::kFailed:
    case AppendOutcome::kAppended:
      break;
  }
  return AppendFailureMessage(result.status);
}

}  // namespace

bool DeleteRecord(BrowserSession& session) {
  if (!ConfirmAction(session.console, "DELETE")) return true;
  WriteStatus status;
  const bool ending = FailedWhileEnding([&] {
    status = ChangeUser(session.db, session.browse.current, ApplyDelete);
    return Done(status);
  });
  if (!status.ok()) return ReportFailure(session.console, ending, WriteFailureMessage(status));
  ReportAndWait(session.console, 12, "Record Deleted! Press any key to resume.");
  return true;
}

bool UndeleteRecord(BrowserSession& session) {
  if (!IsDeleted(session.index)) {
    ReportAndWait(session.console, 12, "Record is NOT deleted. Press any key to resume.");
    return true;
  }
  const int16_t security = session.undelete_security;
  const int16_t timeperday = session.undelete_timeperday;
  // The entry is tested again on the fresh copy: the BBS may have changed it meanwhile.
  bool was_deleted = false;
  WriteStatus status;
  const bool ending = FailedWhileEnding([&] {
    status = ChangeUser(session.db, session.browse.current, [&](UserRecord& u, IndexRecord& e) {
      was_deleted = ApplyUndelete(u, e, security, timeperday);
    });
    return Done(status);
  });
  if (!status.ok()) return ReportFailure(session.console, ending, WriteFailureMessage(status));
  if (!was_deleted) {
    ReportAndWait(session.console, 12, "Record is NOT deleted. Press any key to resume.");
    return true;
  }
  ReportAndWait(session.console, 14, "Record undeleted. Press any key to resume.");
  return true;
}

bool AppendRecord(BrowserSession& session) {
  if (!ConfirmAction(session.console, "APPEND")) return true;
  AppendResult result{AppendOutcome::kFailed, {}};
  const bool ending = FailedWhileEnding([&] {
    result = AppendUser(session.db, session.browse.count, session.append_template);
    return result.outcome == AppendOutcome::kAppended ||
           result.status.fault == ChangeFault::kInterrupted;
  });
  if (result.outcome != AppendOutcome::kAppended)
    return ReportFailure(session.console, ending, RefusalText(result));
  session.browse.count += 1;
  session.browse.current = session.browse.count;
  return true;
}
