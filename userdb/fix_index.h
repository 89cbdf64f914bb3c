#pragma once
// The index mended from the user file: every entry made to agree with its record as
// Verify judges agreement, deleted users staying deleted; USERFILE.DAT is only read.

#include <functional>

#include "userdb/change_status.h"
#include "userdb/records.h"
#include "userdb/userfile.h"

// The two files' lengths in whole records and entries, and what is left of one more.
struct IndexShape {
  int records = 0;  // whole records of USERFILE.DAT (at most 32767)
  bool partial_record = false;
  int entries = 0;  // whole entries of USERFILE.IDX
  bool partial_entry = false;
};

// False when a length could not be read.
bool ReadIndexShape(const UserDatabase& db, IndexShape* shape);

// What a mend does and leaves, entry by entry; any of them may be empty.
struct IndexMendReports {
  // An entry that disagrees: as read, and as mended.
  std::function<void(int n, const IndexRecord& was, const IndexRecord& now)> mended;
  // An entry missing at the end of a short index, as the rebuild makes it.
  std::function<void(int n, const IndexRecord& added)> added;
};

struct IndexMendResult {
  WriteStatus status;  // the read or write that failed; ok() when done
  IndexShape shape;
  int mended = 0;
  int added = 0;
  // Entries past the end of the user file, a partial entry, and the entries missing
  // after a partial entry: the board may be adding a user, so they stay as they are.
  int left = 0;
  // An ending signal came while the entries were written: the run stopped after
  // the stretch it came in, what was written synced. The signal is still pending.
  bool stopped = false;
  // False when the run's end could not be journaled: the next start undoes the mend.
  bool end_journaled = true;
};

// What FixIndex would do, read in stretches; writes nothing.
IndexMendResult PreviewIndexMend(UserDatabase& db, const IndexMendReports& reports);

// Mends the entries that disagree, writing only the bytes that differ, each stretch
// read afresh just before its entries are written (userdb/change_range.h); then adds
// the missing entries of a short index as the rebuild makes them, unless the index
// ends in part of an entry. Both files are synced before it returns.
IndexMendResult FixIndex(UserDatabase& db);
