#include "userdb/opendb.h"

#include "userdb/rebuild.h"

namespace {
OpenResult OpenFailure(const std::string& path) {
  return IsForeignSymlink(path) ? OpenResult::kForeignLink : OpenResult::kNotWritable;
}
}  // namespace

OpenResult OpenIndexFile(UserDatabase& db, const std::string& path) {
  if (!db.idx.Open(path, true).ok()) return OpenFailure(path);
  // A second name is only clutter: its removal need not last, so a failed sync
  // of the directory after it stops nothing.
  if (RemoveSecondNames(db.idx, path)) (void)SyncDirectoryOf(path);
  return OpenResult::kOk;
}

OpenResult OpenUserFile(UserDatabase& db, const std::string& path, int* count) {
  if (!db.dat.Open(path, true).ok()) return OpenFailure(path);
  int64_t length = db.dat.Length();
  if (length < 0) return OpenResult::kNotWritable;
  int64_t records = RecordCountForLength(length);
  if (records > kMaxRecords) {
    db.dat.Close();
    return OpenResult::kTooManyRecords;
  }
  *count = static_cast<int>(records);
  return OpenResult::kOk;
}
