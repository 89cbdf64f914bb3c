// D, U and A: the whole-record commands that write.
#include "browser/record_commands.h"
#include "screen/primitives.h"
#include "userdb/append.h"
#include "userdb/delete.h"

namespace {}  // namespace

void DeleteRecord(ProgramState& state) {
  if (state.browse.count == 0) return;
  if (!ConfirmAction(state.console, "DELETE")) return;
  WriteStatus status = ChangeUser(state.db, state.browse.current, ApplyDelete);
  if (!status.ok) return ReportAndWait(state.console, 12, WriteFailureMessage(status));
  ReportAndWait(state.console, 12, "Record Deleted! Press any key to resume.");
}

void UndeleteRecord(ProgramState& state) {
  if (state.browse.count == 0) return;
  if (!IsDeleted(state.index))
    return ReportAndWait(state.console, 12, "Record is NOT deleted. Press any key to resume.");
  const int16_t security = state.mainconfig.defaultsecurity();
  const int16_t timeperday = state.mainconfig.defaulttimeperday();
  // The entry is tested again on the fresh copy: the BBS may have changed it meanwhile.
  bool was_deleted = false;
  WriteStatus status =
      ChangeUser(state.db, state.browse.current, [&](UserRecord& u, IndexRecord& e) {
        was_deleted = ApplyUndelete(u, e, security, timeperday);
      });
  if (!status.ok) return ReportAndWait(state.console, 12, WriteFailureMessage(status));
  if (!was_deleted)
    return ReportAndWait(state.console, 12, "Record is NOT deleted. Press any key to resume.");
  ReportAndWait(state.console, 14, "Record undeleted. Press any key to resume.");
}

void AppendRecord(ProgramState& state) {
  if (!ConfirmAction(state.console, "APPEND")) return;
  AppendResult result = AppendUser(state.db, state.browse.count, state.append_template);
  switch (result.outcome) {
    case AppendOutcome::kFull:
      return ReportAndWait(
          state.console, 12,
          "Cannot append: the user file holds 32767 records. Press any key to resume.");
    case AppendOutcome::kChangedOnDisk:
      return ReportAndWait(
          state.console, 12,
          "Cannot append: USERFILE.DAT has changed on disk. Press any key to resume.");
    case AppendOutcome::kFailed:
      return ReportAndWait(state.console, 12, WriteFailureMessage(result.status));
    case AppendOutcome::kAppended:
      state.browse.count += 1;
      state.browse.current = state.browse.count;
      return;
  }
}
