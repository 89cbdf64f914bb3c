#include "userdb/userfile.h"

#include <algorithm>

#include "platform/signals.h"
#include "userdb/change_write.h"
#include "userdb/index_gap.h"

IoResult UserDatabase::ReadUser(int n, UserRecord* out) {
  return dat.ReadAt(UserOffset(n), out->bytes);
}

IoResult UserDatabase::ReadIndex(int n, IndexRecord* out) {
  return idx.ReadAt(IndexOffset(n), out->bytes);
}

IoResult UserDatabase::WriteUser(int n, const UserRecord& rec) {
  return dat.WriteAt(UserOffset(n), rec.bytes);
}

IoResult UserDatabase::WriteIndex(int n, const IndexRecord& entry) {
  return idx.WriteAt(IndexOffset(n), entry.bytes);
}

// Not the link count: a file unlinked on NFS keeps one.
WriteStatus CheckFilesStillNamed(const UserDatabase& db, int n) {
  for (const RecordFile* file : {&db.idx, &db.dat}) {
    const std::string_view name = file == &db.idx ? kIdxName : kDatName;
    switch (file->CheckNaming()) {
      case RecordFile::Naming::kSame:
        break;
      case RecordFile::Naming::kElsewhere:
        return FailedAt(name, n, ChangeFault::kNotTheOpenFile);
      case RecordFile::Naming::kUnknown:
        return FailedAt(name, n, ChangeFault::kStatFailed);
    }
  }
  return WriteStatus{};
}

namespace {
WriteStatus ReReadAndChange(UserDatabase& db, int n, const RecordChange& change, SyncMode sync) {
  if (WriteStatus moved = CheckFilesStillNamed(db, n); !moved.ok()) return moved;
  UserRecord user;
  IndexRecord entry;
  size_t user_got = 0;
  size_t entry_got = 0;
  // The BBS may have changed other members since the screen was drawn.
  if (!db.dat.ReadAt(UserOffset(n), user.bytes, &user_got).ok())
    return FailedAt(kDatName, n, ChangeFault::kReadFailed);
  // Only Append lengthens the user file; a change never writes into a hole.
  if (user_got < kUserRecordSize) return FailedAt(kDatName, n, ChangeFault::kPastTheEnd);
  if (!db.idx.ReadAt(IndexOffset(n), entry.bytes, &entry_got).ok())
    return FailedAt(kIdxName, n, ChangeFault::kReadFailed);
  int64_t short_index = -1;
  if (!ShortIndexEnd(db, n, entry_got, &short_index))
    return FailedAt(kIdxName, n, ChangeFault::kStatFailed);
  // What the index lacks of the entry is what the rebuild would put there.
  if (short_index >= 0)
    CompleteEntry(entry.bytes,
                  static_cast<size_t>(std::max<int64_t>(short_index - IndexOffset(n), 0)),
                  user.bytes, n);

  const UserRecord was_user = user;
  const IndexRecord was_entry = entry;
  change(user, entry);
  const RecordEdit edit{n, was_user.bytes, user.bytes, was_entry.bytes, entry.bytes, short_index};
  return WriteEdit(db, edit, sync);
}
}  // namespace

WriteStatus ChangeUser(UserDatabase& db, int n, const RecordChange& change, SyncMode sync) {
  HeldSignals held;
  WriteStatus status = ReReadAndChange(db, n, change, sync);
  if (!status.ok()) db.change_failed = true;
  return status;
}
