// D, U and A: the whole-record commands that write.
#include "browser/record_commands.h"
#include "screen/primitives.h"
#include "userdb/append.h"
#include "userdb/delete.h"

void DeleteRecord(BrowserSession& session) {
  if (!ConfirmAction(session.console, "DELETE")) return;
  WriteStatus status = ChangeUser(session.db, session.browse.current, ApplyDelete);
  if (!status.ok()) return ReportAndWait(session.console, 12, WriteFailureMessage(status));
  ReportAndWait(session.console, 12, "Record Deleted! Press any key to resume.");
}

void UndeleteRecord(BrowserSession& session) {
  if (!IsDeleted(session.index))
    return ReportAndWait(session.console, 12, "Record is NOT deleted. Press any key to resume.");
  const int16_t security = session.undelete_security;
  const int16_t timeperday = session.undelete_timeperday;
  // The entry is tested again on the fresh copy: the BBS may have changed it meanwhile.
  bool was_deleted = false;
  WriteStatus status =
      ChangeUser(session.db, session.browse.current, [&](UserRecord& u, IndexRecord& e) {
        was_deleted = ApplyUndelete(u, e, security, timeperday);
      });
  if (!status.ok()) return ReportAndWait(session.console, 12, WriteFailureMessage(status));
  if (!was_deleted)
    return ReportAndWait(session.console, 12, "Record is NOT deleted. Press any key to resume.");
  ReportAndWait(session.console, 14, "Record undeleted. Press any key to resume.");
}

void AppendRecord(BrowserSession& session) {
  if (!ConfirmAction(session.console, "APPEND")) return;
  AppendResult result = AppendUser(session.db, session.browse.count, session.append_template);
  switch (result.outcome) {
    case AppendOutcome::kFull:
      return ReportAndWait(
          session.console, 12,
          "Cannot append: the user file holds 32767 records. Press any key to resume.");
    case AppendOutcome::kUserFileChanged:
      return ReportAndWait(session.console, 12,
                           "Cannot append: USERFILE.DAT changed; restart drav2. Press any key to "
                           "resume.");
    case AppendOutcome::kPartialRecord:
      return ReportAndWait(session.console, 12,
                           "Cannot append: USERFILE.DAT ends in a partial record. Press any key "
                           "to resume.");
    case AppendOutcome::kIndexChanged:
      return ReportAndWait(session.console, 12,
                           "Cannot append: USERFILE.IDX changed; restart drav2. Press any key to "
                           "resume.");
    case AppendOutcome::kFailed:
      return ReportAndWait(session.console, 12, AppendFailureMessage(result.status));
    case AppendOutcome::kAppended:
      session.browse.count += 1;
      session.browse.current = session.browse.count;
      return;
  }
}
