#pragma once
// The write of one record's change: only the runs of bytes that differ, each with
// one write, the index entry's first; on a failure, everything it wrote put back.

#include <cstdint>
#include <span>
#include <vector>

#include "userdb/byte_runs.h"
#include "userdb/index_gap.h"
#include "userdb/records.h"
#include "userdb/userfile.h"

// Where an edit's copies differ, found once by a caller that checks them before the
// write (ALL, against what it journaled): the entry's runs, then the record's.
struct EditRuns {
  std::vector<ByteRun> entry;
  std::vector<ByteRun> user;
};

// Record n and its entry as read afresh (was_*) and as changed.
struct RecordEdit {
  int n = 0;
  std::span<const uint8_t> was_user;  // kUserRecordSize bytes
  std::span<const uint8_t> user;
  std::span<const uint8_t> was_entry;  // kIndexRecordSize bytes
  std::span<const uint8_t> entry;
  // The index's length when it ended before the end of entry n, else -1. The entry
  // copies are then whole (userdb/index_gap.h CompleteEntry): a changed entry is written
  // out to its end, the entries between as the rebuild makes them, and a put-back
  // cuts the index back to this length.
  int64_t short_index_length = -1;
  // With a short index, the entries between its end and entry n (userdb/index_gap.h),
  // written before the entry and journaled with it; null or empty: none.
  const IndexGap* gap = nullptr;
  // Where given and covering the part, its stores go through these mappings instead
  // of pwrite (ALL maps each stretch), so a file cut under the change is never
  // lengthened again, however the cut and the store fall.
  StoreWindow* user_window = nullptr;
  StoreWindow* entry_window = nullptr;
  // Where given, the runs where the copies differ (FindEditRuns), not searched again.
  const EditRuns* runs = nullptr;
};

// REQUIRES: the index is whole (short_index_length < 0).
void FindEditRuns(const RecordEdit& edit, EditRuns* out);

// Writes the entry's runs, then the record's, syncing each file written unless the
// caller syncs. Nothing is written past a file's end as it is at the moment of the
// write (but for what lengthens a short index on purpose): a pwrite comes right after a
// read of the length, and only while the record (or entry) is wholly in the file; a
// store through a window is refused by the kernel past the end. kPastTheEnd otherwise.
// When a write or sync fails, or a part is no longer in its file, every byte this
// change put in either file is put back as it was (none past the file's end) and
// synced; status.not_put_back names a file where that failed.
WriteStatus WriteEdit(UserDatabase& db, const RecordEdit& edit, SyncMode sync);
