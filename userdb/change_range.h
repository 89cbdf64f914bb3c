#pragma once
// A change of many records in a row, as batch ALL makes it: the records are read in
// stretches of at most 64 KiB, each stretch afresh just before its records are
// written, and each record's changed bytes are written as for one change
// (userdb/change_write.h). Both files are synced once, at the end. With a journal,
// the run is journaled a group of stretches at a time, each group's fields synced
// to it before the group is written, and the run's end marked there.

#include <functional>

#include "userdb/records.h"
#include "userdb/userfile.h"

// kPlan: what a group will change, for its journal record; the copies are thrown
// away. kWrite: the copies read afresh just before the write, which are written.
// A change that counts what it did counts on kWrite only.
enum class RangePass { kPlan, kWrite };
// Gets record n's fresh copies and changes them, or leaves them as they are.
using NumberedChange =
    std::function<void(int n, UserRecord& user, IndexRecord& entry, RangePass pass)>;

// What a run reports as it goes; may be empty.
struct RangeReports {
  // Each record whose changed bytes were written: the copy read, the copy written.
  std::function<void(int n, const UserRecord& was, const UserRecord& now)> changed;
};

struct [[nodiscard]] RangeResult {
  // The failure that ended the run; ok() when every record was done and both files synced.
  WriteStatus status;
  // Records whose changed bytes were written, before any failure, and that are still
  // wholly in USERFILE.DAT at the end.
  int written = 0;
  // An ending signal came during the run: it stopped after the stretch it came in,
  // what was written synced. The signal is still pending.
  bool stopped = false;
  // With a journal: false when the run's end could not be marked there, so the next
  // start undoes the run.
  bool end_journaled = true;
};

// REQUIRES: 1 <= first, last <= 32767. A partial last record is not a user and is
// skipped; a record that is no longer wholly in USERFILE.DAT, when its stretch is read,
// when it is written or at the end, ends the run (kPastTheEnd at the first such record
// the run changed), as do a failed read, write or files check. The stretches are
// written through shared mappings (base/files.h: StoreWindow), so a file cut under the
// run is never lengthened again; where a file cannot be mapped, decided once per run,
// through pwrite, each after a check of its length. Memory is one stretch and one
// journal group's fields (about 1 MiB at most) whatever the file's size. A failed final
// sync is kSyncFailed: what was written stays written.
// The ending signals are held for the whole run. The caller holds them too
// (HeldSignals) around the call and its report of the outcome: a signal that stopped
// the run would otherwise end the program, unreported, as the run returns.
// `written_before`: records the journaled run changed before this range (an undo's
// appends taken back), none of them in it; its end mark counts them too.
RangeResult ChangeUserRange(UserDatabase& db, int first, int last, const NumberedChange& change,
                            const RangeReports& reports = {}, int written_before = 0);
