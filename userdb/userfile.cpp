#include "userdb/userfile.h"

#include <algorithm>

#include "base/signals.h"
#include "userdb/change_write.h"
#include "userdb/index_gap.h"
#include "userdb/journal_fields.h"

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
  IndexGap gap;
  if (short_index >= 0 && entry != was_entry)
    if (WriteStatus read = ReadIndexGap(db, short_index, n, &gap); !read.ok()) return read;
  const RecordEdit edit{n,           was_user.bytes, user.bytes, was_entry.bytes,
                        entry.bytes, short_index,    &gap};
  if (!db.journal) return WriteEdit(db, edit, sync);
  JournalRecord unit;
  unit.type = JournalType::kChange;
  unit.fields = FieldsOfEdit(edit);
  if (unit.fields.empty()) return WriteEdit(db, edit, sync);  // writes nothing
  if (WriteStatus committed = CommitChange(db, unit, n); !committed.ok()) return committed;
  const WriteStatus status = WriteEdit(db, edit, sync);
  EndChange(db, unit, status);
  return status;
}
}  // namespace

WriteStatus CommitChange(UserDatabase& db, JournalRecord& unit, int n) {
  unit.dat_length = db.dat.Length();
  unit.idx_length = db.idx.Length();
  if (!db.journal->Commit(unit).ok()) return FailedAt(kJnlName, n, ChangeFault::kJournalFailed);
  return {};
}

// A done mark that fails to be written costs nothing: finishing a change that is
// already whole on the disk finds every field as it left it, and changes nothing.
void EndChange(UserDatabase& db, const JournalRecord& unit, const WriteStatus& status) {
  if (status.ok()) {
    (void)db.journal->Mark(JournalType::kDone, unit.seq);
  } else if (status.not_put_back.empty()) {
    // Without its mark, the change leaves the journal instead: the user is told it failed.
    if (!db.journal->Mark(JournalType::kUndone, unit.seq).ok()) (void)db.journal->Withdraw(unit);
  }
  // Past its bound the journal drops its oldest runs; a failure keeps them all.
  (void)db.journal->Compact();
}

WriteStatus ChangeUser(UserDatabase& db, int n, const RecordChange& change, SyncMode sync) {
  // Before the journal is looked for: a moved data directory is a moved file.
  if (WriteStatus moved = CheckFilesStillNamed(db, n); !moved.ok()) {
    db.change_failed = true;
    return moved;
  }
  HeldSignals held;
  // Taken before the re-read, so no other run's change comes between it and the write.
  const JournalLock lock(db.journal);
  if (!lock.ok()) {
    db.change_failed = true;
    return FailedAt(kJnlName, n,
                    lock.interrupted() ? ChangeFault::kInterrupted : ChangeFault::kJournalFailed);
  }
  WriteStatus status = ReReadAndChange(db, n, change, sync);
  if (!status.ok()) db.change_failed = true;
  return status;
}
