#include "userdb/userfile.h"

#include "platform/signals.h"

namespace {
int64_t UserOffset(int n) {
  return static_cast<int64_t>(n - 1) * kUserRecordSize;
}
int64_t IndexOffset(int n) {
  return static_cast<int64_t>(n - 1) * kIndexRecordSize;
}
}  // namespace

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

WriteStatus ChangeUser(UserDatabase& db, int n, const RecordChange& change, SyncMode sync) {
  HeldSignals held;
  UserRecord user;
  IndexRecord entry;
  // The BBS may have changed other members since the screen was drawn.
  if (!db.ReadUser(n, &user).ok()) return FailedAt(kDatName, n, true);
  if (!db.ReadIndex(n, &entry).ok()) return FailedAt(kIdxName, n, true);
  const UserRecord old_user = user;
  const IndexRecord old_entry = entry;
  change(user, entry);
  auto synced = [sync](RecordFile& file) {
    return sync == SyncMode::kByCaller || file.Sync().ok();
  };

  WriteStatus status;
  status.recno = n;
  auto put_entry_back = [&] {
    db.WriteIndex(n, old_entry);
    db.idx.Sync();
  };
  if (entry != old_entry) {
    if (!db.WriteIndex(n, entry).ok() || !synced(db.idx)) {
      put_entry_back();  // a write that reached the file but not the disk is undone too
      return FailedAt(kIdxName, n);
    }
    status.wrote_index = true;
  }
  if (user != old_user) {
    if (!db.WriteUser(n, user).ok() || !synced(db.dat)) {
      // Two files, one change: the entry goes back to what it was, and so does the record.
      db.WriteUser(n, old_user);
      db.dat.Sync();
      if (status.wrote_index) put_entry_back();
      return FailedAt(kDatName, n);
    }
    status.wrote_user = true;
  }
  return status;
}

WriteStatus FailedAt(std::string_view file, int n, bool read_failed) {
  WriteStatus status;
  status.ok = false;
  status.file = file;
  status.recno = n;
  status.read_failed = read_failed;
  return status;
}

std::string FailureText(const WriteStatus& status) {
  return (status.read_failed ? "Read from " : "Write to ") + std::string(status.file) +
         " failed at record " + std::to_string(status.recno);
}

std::string WriteFailureMessage(const WriteStatus& status) {
  return FailureText(status) + ". Press any key to resume.";
}
