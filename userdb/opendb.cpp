#include "userdb/opendb.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/signals.h"

OpenResult OpenIndexFile(UserDatabase& db, const std::string& path) {
  return db.idx.Open(path, true).ok() ? OpenResult::kOk : OpenResult::kNotWritable;
}

OpenResult OpenUserFile(UserDatabase& db, const std::string& path, int* count) {
  if (!db.dat.Open(path, true).ok()) return OpenResult::kNotWritable;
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

IndexRecord RebuiltEntry(const UserRecord& user, int n) {
  IndexRecord entry;
  std::memcpy(entry.bytes.data() + im::name.offset, user.bytes.data() + um::name.offset,
              im::name.width);
  std::memcpy(entry.bytes.data() + im::handle.offset, user.bytes.data() + um::handle.offset,
              im::handle.width);
  SetInt(entry.bytes, im::recno, n);
  return entry;
}

namespace {

bool WriteEntries(UserDatabase& db, int count, RecordFile& out) {
  std::vector<uint8_t> entries(static_cast<size_t>(count) * kIndexRecordSize);
  for (int n = 1; n <= count; ++n) {
    UserRecord user;
    if (!db.ReadUser(n, &user).ok()) return false;
    IndexRecord entry = RebuiltEntry(user, n);
    std::memcpy(entries.data() + static_cast<size_t>(n - 1) * kIndexRecordSize, entry.bytes.data(),
                kIndexRecordSize);
  }
  if (!entries.empty() && !out.WriteAt(0, entries).ok()) return false;
  return out.Sync().ok();
}

}  // namespace

OpenResult RebuildIndex(UserDatabase& db, int count, const std::string& path) {
  // An ending signal waits for the move or the clean-up, so no temporary file is left.
  HeldSignals held;
  // Beside the index, so the move stays within one directory and file system.
  const std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
  RecordFile out;
  if (!out.Create(temp).ok()) return OpenResult::kRebuildFailed;
  bool written = WriteEntries(db, count, out);
  out.Close();
  // Never over an index that appeared meanwhile: MoveNoReplace fails then.
  if (!written || !MoveNoReplace(temp, path).ok()) {
    RemoveFile(temp);
    return OpenResult::kRebuildFailed;
  }
  return OpenIndexFile(db, path) == OpenResult::kOk ? OpenResult::kOk : OpenResult::kRebuildFailed;
}
