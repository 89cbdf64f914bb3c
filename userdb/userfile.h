#pragma once
// The two open database files, and the one way every command changes a user:
// re-read the record and its index entry, apply the change to the fresh copy,
// and write only the bytes that differ, the entry's first (userdb/change_write.h).

#include <cstdint>
#include <functional>
#include <string>

#include "base/files.h"
#include "userdb/change_status.h"
#include "userdb/journal.h"
#include "userdb/records.h"

struct UserDatabase {
  RecordFile idx;  // USERFILE.IDX, 82-byte entries
  RecordFile dat;  // USERFILE.DAT, 1048-byte records
  // A change of this run failed or was refused for the files' sake; the run ends
  // with exit status 1.
  bool change_failed = false;
  // DRAV2.JNL, where every change is journaled before it is written (none in the
  // read-only modes and in tests of the write itself).
  Journal* journal = nullptr;

  // REQUIRES: n >= 1. Bytes past the end of a file read as zeros.
  IoResult ReadUser(int n, UserRecord* out);
  IoResult ReadIndex(int n, IndexRecord* out);
  // Straight to the file, not synced.
  IoResult WriteUser(int n, const UserRecord& rec);
  IoResult WriteIndex(int n, const IndexRecord& entry);
};

inline int64_t UserOffset(int n) {
  return static_cast<int64_t>(n - 1) * kUserRecordSize;
}
inline int64_t IndexOffset(int n) {
  return static_cast<int64_t>(n - 1) * kIndexRecordSize;
}

// A change is refused when a file's name no longer names the file opened at start-up
// (deleted, or another file renamed into its place): kNotTheOpenFile at record n.
WriteStatus CheckFilesStillNamed(const UserDatabase& db, int n);

// kByCaller leaves the syncs to a caller that changes many records in a row: it
// syncs both files once at the end, before it claims anything.
enum class SyncMode { kEachChange, kByCaller };
using RecordChange = std::function<void(UserRecord&, IndexRecord&)>;

// The change gets fresh copies of record n and entry n; only the bytes it changed are
// written, nothing when it changed nothing. Refused, writing nothing, when record n is
// not wholly in USERFILE.DAT. The ending signals are held meanwhile. A failure sets
// db.change_failed.
WriteStatus ChangeUser(UserDatabase& db, int n, const RecordChange& change,
                       SyncMode sync = SyncMode::kEachChange);

// A single change's journal record, with both files' lengths, synced: its commit
// point. REQUIRES: db.journal, locked. kJournalFailed at record n when it fails.
WriteStatus CommitChange(UserDatabase& db, JournalRecord& unit, int n);
// After the change's write: done, or undone when what it wrote was put back (where
// that mark cannot be written, the change is cut off the journal instead). A change
// whose put-back failed stays open, so the next start finishes it.
void EndChange(UserDatabase& db, const JournalRecord& unit, const WriteStatus& status);
