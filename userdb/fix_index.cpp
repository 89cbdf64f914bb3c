#include "userdb/fix_index.h"

#include <algorithm>

#include "userdb/change_range.h"
#include "userdb/index_gap.h"
#include "userdb/rebuild.h"
#include "userdb/scan.h"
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
  BlockReader users(db.dat, kUserRecordSize, shape.records);
  UserRecord user;
  for (int n = shape.entries + 1; n <= shape.records; ++n) {
    const uint8_t* bytes = users.Record(n);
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

}  // namespace

IndexMendResult PreviewIndexMend(UserDatabase& db, const IndexMendReports& reports) {
  IndexMendResult result = StartMend(db);
  if (!result.status.ok()) return result;
  const IndexShape& shape = result.shape;
  const int last = Mendable(shape);
  BlockReader entries(db.idx, kIndexRecordSize, last);
  BlockReader users(db.dat, kUserRecordSize, last);
  IndexRecord was;
  IndexRecord now;
  UserRecord user;
  for (int n = 1; n <= last; ++n) {
    const uint8_t* entry = entries.Record(n);
    if (entry == nullptr) {
      result.status = FailedAt(kIdxName, n, ChangeFault::kReadFailed);
      return result;
    }
    std::copy_n(entry, kIndexRecordSize, was.bytes.begin());
    const uint8_t* record = users.Record(n);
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
    if (!range.status.ok() || range.stopped) return result;
  }
  result.left = Left(shape);
  if (shape.partial_entry || Missing(shape) == 0) return result;
  // The index's length is read again: the board may have added entries meanwhile.
  IndexShape now;
  if (!ReadIndexShape(db, &now)) {
    result.status = FailedAt(kIdxName, shape.entries + 1, ChangeFault::kStatFailed);
    return result;
  }
  if (now.partial_entry || now.entries != shape.entries || now.records < shape.records) {
    result.left += Missing(shape);
    return result;
  }
  if (WriteStatus moved = CheckFilesStillNamed(db, shape.entries + 1); !moved.ok()) {
    result.status = moved;
    return result;
  }
  result.status = FillIndexGap(db, IndexOffset(shape.entries + 1), shape.records + 1);
  if (result.status.ok() && !db.idx.Sync().ok())
    result.status = FailedAt(kIdxName, shape.records, ChangeFault::kSyncFailed);
  if (result.status.ok()) result.added = Missing(shape);
  if (!result.status.ok()) db.change_failed = true;
  return result;
}
