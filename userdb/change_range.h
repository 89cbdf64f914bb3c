#pragma once
// A change of many records in a row, as batch ALL makes it: the records are read in
// stretches of at most 64 KiB, each stretch afresh just before its records are
// written, and each record's changed bytes are written as for one change
// (userdb/change_write.h). Both files are synced once, at the end.

#include <functional>

#include "userdb/records.h"
#include "userdb/userfile.h"

// Gets record n's fresh copies and changes them, or leaves them as they are.
using NumberedChange = std::function<void(int n, UserRecord& user, IndexRecord& entry)>;

// What a run reports as it goes; either may be empty.
struct RangeReports {
  // Each record whose changed bytes were written: the copy read, the copy written.
  std::function<void(int n, const UserRecord& was, const UserRecord& now)> changed;
  // An ending signal came during a stretch; it ends the program as the hold is
  // lifted, right after this. What was written is synced before; gets its count.
  std::function<void(int written)> stopping;
};

struct RangeResult {
  // The failure that ended the run; ok() when every record was done and both files synced.
  WriteStatus status;
  int written = 0;  // records whose changed bytes were written, before any failure
};

// REQUIRES: 1 <= first, last <= 32767. A partial last record is not a user and is
// skipped; a record that is no longer wholly in USERFILE.DAT ends the run
// (kPastTheEnd), as do a failed read, write or files check. Memory is one stretch
// whatever the file's size. The ending signals are held one stretch at a time. A
// failed final sync is kSyncFailed: what was written stays written.
RangeResult ChangeUserRange(UserDatabase& db, int first, int last, const NumberedChange& change,
                            const RangeReports& reports = {});
