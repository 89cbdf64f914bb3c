#pragma once
// The two open database files, and the one way every command changes a user:
// re-read the record and its index entry, apply the change to the fresh copy,
// write the entry first where it changed, then the record, put the entry back
// if the record's write fails, and sync before anything claims success.

#include <functional>
#include <string>

#include "platform/files.h"
#include "userdb/records.h"

inline constexpr std::string_view kDatName = "USERFILE.DAT";
inline constexpr std::string_view kIdxName = "USERFILE.IDX";

struct UserDatabase {
  RecordFile idx;  // USERFILE.IDX, 82-byte entries
  RecordFile dat;  // USERFILE.DAT, 1048-byte records

  // REQUIRES: n >= 1. Bytes past the end of a file read as zeros.
  IoResult ReadUser(int n, UserRecord* out);
  IoResult ReadIndex(int n, IndexRecord* out);
  // Straight to the file, not synced.
  IoResult WriteUser(int n, const UserRecord& rec);
  IoResult WriteIndex(int n, const IndexRecord& entry);
};

// The outcome of a change; on failure, the file and record it failed at.
struct WriteStatus {
  bool ok = true;
  std::string_view file;  // kDatName or kIdxName when !ok
  int recno = 0;
  bool wrote_index = false;
  bool wrote_user = false;
  bool read_failed = false;  // the re-read before the change failed: nothing was written
};

// The change gets the fresh copies of record n and entry n. Only what it changed is
// written; nothing at all when it changed nothing. The ending signals are held meanwhile.
// kByCaller leaves the syncs to a caller that changes many records in a row: it
// syncs both files once at the end, before it claims anything.
enum class SyncMode { kEachChange, kByCaller };
using RecordChange = std::function<void(UserRecord&, IndexRecord&)>;
WriteStatus ChangeUser(UserDatabase& db, int n, const RecordChange& change,
                       SyncMode sync = SyncMode::kEachChange);

// The status of a change that failed at record n of file (kDatName or kIdxName).
WriteStatus FailedAt(std::string_view file, int n, bool read_failed = false);
// "Write to USERFILE.DAT failed at record 12", or "Read from ..." when the re-read failed.
std::string FailureText(const WriteStatus& status);
// FailureText + ". Press any key to resume."
std::string WriteFailureMessage(const WriteStatus& status);
