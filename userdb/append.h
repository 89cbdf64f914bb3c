#pragma once
// Append: the preset record and entry, and the write of both at the end of the files.

#include <cstdint>

#include "userdb/records.h"
#include "userdb/userfile.h"

AppendTemplate BuildAppendTemplate(int16_t defaultsecurity, int16_t defaulttimeperday);

enum class AppendOutcome {
  kAppended,
  kFull,           // count is already the largest record number
  kChangedOnDisk,  // USERFILE.DAT is no longer count x 1048 bytes long
  kFailed,         // a write or sync failed; status names the file and record
};
struct AppendResult {
  AppendOutcome outcome;
  WriteStatus status;  // meaningful for kFailed
};

// Writes the template as entry and record count + 1, the entry first, both synced,
// with its recno set to the new number. When a write fails both files are cut back
// to their earlier lengths. The caller raises its count only on kAppended.
AppendResult AppendUser(UserDatabase& db, int count, AppendTemplate& tmpl);
