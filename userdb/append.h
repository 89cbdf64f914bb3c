#pragma once
// Append: the preset record and entry, and the write of both at the end of the files.

#include <cstdint>

#include "userdb/records.h"
#include "userdb/userfile.h"

AppendTemplate BuildAppendTemplate(int16_t defaultsecurity, int16_t defaulttimeperday);

// The board may add a user meanwhile (its index entry first, as we do); a restart
// counts it. On any outcome but kAppended and kFailed nothing of ours is left in
// either file, and what the board wrote meanwhile stays as it wrote it.
enum class AppendOutcome {
  kAppended,
  kFull,             // count is already the largest record number
  kUserFileChanged,  // USERFILE.DAT holds a whole number of records other than count
  kPartialRecord,    // USERFILE.DAT ends in a partial record, which is not a user
  kIndexChanged,     // USERFILE.IDX is not the length this run last left it
  kFailed,           // status names the file and record; see WriteStatus
};
struct [[nodiscard]] AppendResult {
  AppendOutcome outcome;
  WriteStatus status;  // meaningful for kFailed
};

// Writes the template as entry and record count + 1, the entry first, both synced,
// with its recno set to the new number. When a write fails both files are cut back
// to their earlier lengths (status.not_put_back when that fails too). The caller
// raises its count only on kAppended. Any outcome but kAppended and kFull sets
// db.change_failed.
AppendResult AppendUser(UserDatabase& db, int count, AppendTemplate& tmpl);
