#include "userdb/fix_index.h"

#include <algorithm>

#include "userdb/change_range.h"
#include "userdb/index_gap.h"
#include "userdb/rebuild.h"
#include "userdb/stretches.h"
#include "userdb/verify.h"

namespace {

// The entries a mend may touch: those whose record is whole in USERFILE.DAT.
int Mendable(const IndexShape& shape) {
  return std::min(shape.records, shape.entries);
}

// The missing entries are added only after an index that ends on an entry's end.
int Missing(const IndexShape& shape) {
  return std::max(shape.records - shape.entries, 0);
}

int Left(const IndexShape& shape) {
  int left = std::max(shape.entries - shape.records, 0);
  // A partial entry is itself one of the missing ones when its record is whole.
  if (shape.partial_entry) left += std::max(Missing(shape), 1);
  return left;
}

// Gives the entries the rebuild would add, from the user file in stretches.
WriteStatus ReportMissing(UserDatabase& db, const IndexShape& shape,
                          const IndexMendReports& reports) {
  if (shape.partial_entry || Missing(shape) == 0 || !reports.added) return {};
  StretchReader users(db, StretchFiles::kUsers, kStretchBytes, 1, shape.records);
  UserRecord user;
  for (int n = shape.entries + 1; n <= shape.records; ++n) {
    const uint8_t* bytes = users.User(n);
    if (bytes == nullptr) return FailedAt(kDatName, n, ChangeFault::kReadFailed);
    std::copy_n(bytes, kUserRecordSize, user.bytes.begin());
    reports.added(n, RebuiltEntry(user, n));
  }
  return {};
}

}  // namespace

bool ReadIndexShape(const UserDatabase& db, IndexShape* shape) {
  const int64_t dat = db.dat.Length();
  const int64_t idx = db.idx.Length();
  if (dat < 0 || idx < 0) return false;
  shape->records = static_cast<int>(std::min<int64_t>(dat / kUserRecordSize, kMaxRecords));
  shape->partial_record = dat % kUserRecordSize != 0;
  shape->entries = static_cast<int>(std::min<int64_t>(idx / kIndexRecordSize, kMaxRecords));
  shape->partial_entry = idx % kIndexRecordSize != 0;
  return true;
}

namespace {

// Both files' lengths, read once at the start of a mend or its preview.
IndexMendResult StartMend(const UserDatabase& db) {
  IndexMendResult result;
  if (!ReadIndexShape(db, &result.shape))
    result.status = FailedAt(kIdxName, 1, ChangeFault::kStatFailed);
  return result;
}

// The missing entries written past the index's end, journaled as one change.
WriteStatus WriteMissing(UserDatabase& db, const IndexShape& shape) {
  const int n = shape.entries + 1;
  if (WriteStatus moved = CheckFilesStillNamed(db, n); !moved.ok()) return moved;
  const int64_t end = IndexOffset(n);
  IndexGap gap;
  if (WriteStatus read = ReadIndexGap(db, end, shape.records + 1, &gap); !read.ok()) return read;
  JournalRecord unit;
  if (db.journal) {
    unit.type = JournalType::kChange;
    AddGapFields(gap, &unit.fields);
    if (WriteStatus committed = CommitChange(db, unit, n); !committed.ok()) return committed;
  }
  WriteStatus status = WriteIndexGap(db, gap, n);
  if (status.ok() && !db.idx.Sync().ok()) status = FailedAt(kIdxName, n);
  // A failed write is cut back, so the index is as it was.
  if (!status.ok() && !(db.idx.Truncate(end).ok() && db.idx.Sync().ok()))
    status.not_put_back = kIdxName;
  if (db.journal) EndChange(db, unit, status);
  return status;
}

// The missing entries of a short index, as the rebuild makes them: under the journal's
// lock and journaled as one change, so a crash leaves all of them or none. Nothing is
// added, and they count as left, when the board changed either file's length meanwhile.
void AddMissing(UserDatabase& db, IndexMendResult* result) {
  const IndexShape& shape = result->shape;
  const int n = shape.entries + 1;
  const JournalLock lock(db.journal);
  if (lock.interrupted()) {
    result->stopped = true;
    return;
  }
  if (!lock.ok()) {
    result->status = FailedAt(kJnlName, n, ChangeFault::kJournalFailed);
    return;
  }
  // The lengths are read again: the board may have added entries meanwhile.
  IndexShape now;
  if (!ReadIndexShape(db, &now)) {
    result->status = FailedAt(kIdxName, n, ChangeFault::kStatFailed);
    return;
  }
  if (now.partial_entry || now.entries != shape.entries || now.records < shape.records) {
    result->left += Missing(shape);
    return;
  }
  result->status = WriteMissing(db, shape);
  if (result->status.ok()) result->added = Missing(shape);
}

}  // namespace

IndexMendResult PreviewIndexMend(UserDatabase& db, const IndexMendReports& reports) {
  IndexMendResult result = StartMend(db);
  if (!result.status.ok()) return result;
  const IndexShape& shape = result.shape;
  const int last = Mendable(shape);
  StretchReader entries(db, StretchFiles::kEntries, kStretchBytes, 1, last);
  StretchReader users(db, StretchFiles::kUsers, kStretchBytes, 1, last);
  IndexRecord was;
  IndexRecord now;
  UserRecord user;
  for (int n = 1; n <= last; ++n) {
    const uint8_t* entry = entries.Entry(n);
    if (entry == nullptr) {
      result.status = FailedAt(kIdxName, n, ChangeFault::kReadFailed);
      return result;
    }
    std::copy_n(entry, kIndexRecordSize, was.bytes.begin());
    const uint8_t* record = users.User(n);
    if (record == nullptr) {
      result.status = FailedAt(kDatName, n, ChangeFault::kReadFailed);
      return result;
    }
    std::copy_n(record, kUserRecordSize, user.bytes.begin());
    now = was;
    if (!MendEntry(now, user, n)) continue;
    ++result.mended;
    if (reports.mended) reports.mended(n, was, now);
  }
  result.status = ReportMissing(db, shape, reports);
  if (!shape.partial_entry) result.added = Missing(shape);
  result.left = Left(shape);
  return result;
}

IndexMendResult FixIndex(UserDatabase& db) {
  IndexMendResult result = StartMend(db);
  if (!result.status.ok()) return result;
  const IndexShape& shape = result.shape;
  const int last = Mendable(shape);
  if (last > 0) {
    // Only the entry changes; the record's copy is left as read, so nothing of
    // USERFILE.DAT is written.
    const RangeResult range = ChangeUserRange(
        db, 1, last,
        [](int n, UserRecord& user, IndexRecord& entry, RangePass) { MendEntry(entry, user, n); });
    result.mended = range.written;
    result.status = range.status;
    result.stopped = range.stopped;
    result.end_journaled = range.end_journaled;
    if (!range.status.ok() || range.stopped) return result;
  }
  result.left = Left(shape);
  if (shape.partial_entry || Missing(shape) == 0) return result;
  AddMissing(db, &result);
  if (!result.status.ok()) db.change_failed = true;
  return result;
}
