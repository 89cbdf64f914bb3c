#include "userdb/change_range.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "platform/signals.h"
#include "userdb/change_write.h"
#include "userdb/index_gap.h"

namespace {

// One read of each file per stretch, as the scans read (userdb/scan.cpp).
constexpr int kStretchBytes = 64 * 1024;
constexpr int kStretchRecords = kStretchBytes / kUserRecordSize;
// Every 16 stretches (about 1 MiB of the user file) the pages of the records done are
// handed to the disk, so that the sync at the end does not write the whole run alone;
// those of the last 16 are left, so that no page still written to is under writeback.
constexpr int kWriteBackStretches = 16;

// Records [first, first + count) of both files as read at the start of the stretch.
struct Stretch {
  int first = 0;
  int count = 0;
  std::vector<uint8_t> users;
  std::vector<uint8_t> entries;
  size_t users_got = 0;  // bytes that came from the files; the rest are zeros
  size_t entries_got = 0;
};

WriteStatus ReadStretch(UserDatabase& db, Stretch& s) {
  s.users.resize(static_cast<size_t>(s.count) * kUserRecordSize);
  s.entries.resize(static_cast<size_t>(s.count) * kIndexRecordSize);
  if (!db.dat.ReadAt(UserOffset(s.first), s.users, &s.users_got).ok())
    return FailedAt(kDatName, s.first, ChangeFault::kReadFailed);
  if (!db.idx.ReadAt(IndexOffset(s.first), s.entries, &s.entries_got).ok())
    return FailedAt(kIdxName, s.first, ChangeFault::kReadFailed);
  return {};
}

// What the run has written and not yet synced.
struct Written {
  int records = 0;
  bool index = false;
  bool user = false;
};

WriteStatus SyncWritten(UserDatabase& db, const Written& written) {
  if (written.index && !db.idx.Sync().ok()) return FailedAt(kIdxName, 0, ChangeFault::kSyncFailed);
  if (written.user && !db.dat.Sync().ok()) return FailedAt(kDatName, 0, ChangeFault::kSyncFailed);
  return {};
}

class RangeRun {
 public:
  RangeRun(UserDatabase& db, int first, int last, const NumberedChange& change,
           const RangeReports& reports)
      : db_(db),
        last_(last),
        change_(change),
        reports_(reports),
        written_back_(first),
        last_batch_(first) {}

  // Reads the stretch at `first` and changes its records, the ending signals held.
  WriteStatus RunStretch(int first) {
    HeldSignals held;
    const WriteStatus status = ChangeStretch(first);
    SayIfStopping();
    if (status.ok()) StartWriteBack(first + stretch_.count);
    return status;
  }

  // Before the hold is lifted on a signal that came meanwhile.
  void SayIfStopping() {
    if (PendingEndingSignal() == 0) return;
    SyncWritten(db_, written_);
    if (reports_.stopping) reports_.stopping(written_.records);
  }

  const Written& written() const { return written_; }

 private:
  // The records before `next` are done.
  void StartWriteBack(int next) {
    if (++stretches_ % kWriteBackStretches != 0) return;
    const int upto = last_batch_;
    if (written_.user) db_.dat.StartWriteBack(UserOffset(written_back_), UserOffset(upto));
    if (written_.index) db_.idx.StartWriteBack(IndexOffset(written_back_), IndexOffset(upto));
    written_back_ = upto;
    last_batch_ = next;
  }

  WriteStatus ChangeStretch(int first) {
    if (WriteStatus moved = CheckFilesStillNamed(db_, first); !moved.ok()) return moved;
    stretch_.first = first;
    stretch_.count = std::min(kStretchRecords, last_ - first + 1);
    if (WriteStatus read = ReadStretch(db_, stretch_); !read.ok()) return read;
    index_end_ = IndexOffset(first) + static_cast<int64_t>(stretch_.entries_got);
    // With no entry of the stretch there, the index may end well before it.
    if (stretch_.entries_got == 0 && !ShortIndexEnd(db_, first, 0, &index_end_))
      return FailedAt(kIdxName, first, ChangeFault::kStatFailed);
    for (int n = first; n < first + stretch_.count; ++n)
      if (WriteStatus status = ChangeRecord(n); !status.ok()) return status;
    return {};
  }

  WriteStatus ChangeRecord(int n) {
    const size_t i = static_cast<size_t>(n - stretch_.first);
    if (stretch_.users_got < (i + 1) * kUserRecordSize) {
      // A partial last record is not a user; a record that has gone ends the run.
      if (n == last_ && stretch_.users_got > i * kUserRecordSize) return {};
      return FailedAt(kDatName, n, ChangeFault::kPastTheEnd);
    }
    const std::span<const uint8_t> was_user(stretch_.users.data() + i * kUserRecordSize,
                                            kUserRecordSize);
    const std::span<uint8_t> was_entry(stretch_.entries.data() + i * kIndexRecordSize,
                                       kIndexRecordSize);
    const bool short_index = index_end_ < IndexOffset(n) + kIndexRecordSize;
    if (short_index)
      CompleteEntry(was_entry,
                    static_cast<size_t>(std::max<int64_t>(index_end_ - IndexOffset(n), 0)),
                    was_user, n);
    UserRecord& user = user_;
    IndexRecord& entry = entry_;
    std::copy(was_user.begin(), was_user.end(), user.bytes.begin());
    std::copy(was_entry.begin(), was_entry.end(), entry.bytes.begin());
    change_(n, user, entry);

    const RecordEdit edit{n,         was_user,    user.bytes,
                          was_entry, entry.bytes, short_index ? index_end_ : -1};
    const WriteStatus status = WriteEdit(db_, edit, SyncMode::kByCaller);
    if (!status.ok()) return status;
    if (!status.wrote_index && !status.wrote_user) return {};  // the change changed nothing
    // An entry written past the end of a short index has lengthened it.
    if (short_index && status.wrote_index) index_end_ = std::max(index_end_, db_.idx.LengthLeft());
    ++written_.records;
    written_.index = written_.index || status.wrote_index;
    written_.user = written_.user || status.wrote_user;
    if (reports_.changed) {
      UserRecord was;
      std::copy(was_user.begin(), was_user.end(), was.bytes.begin());
      reports_.changed(n, was, user);
    }
    return {};
  }

  UserDatabase& db_;
  const int last_;
  const NumberedChange& change_;
  const RangeReports& reports_;
  Stretch stretch_;
  // The copies each record's change works on, made once: every record overwrites them.
  UserRecord user_;
  IndexRecord entry_;
  int64_t index_end_ = 0;  // where the index ends, as far as this stretch knows
  Written written_;
  int stretches_ = 0;
  int written_back_;  // the records before it have been handed to the disk
  int last_batch_;    // the first record of the last 16 stretches
};

}  // namespace

RangeResult ChangeUserRange(UserDatabase& db, int first, int last, const NumberedChange& change,
                            const RangeReports& reports) {
  RangeRun run(db, first, last, change, reports);
  RangeResult result;
  for (int at = first; at <= last && result.status.ok(); at += kStretchRecords)
    result.status = run.RunStretch(at);
  result.written = run.written().records;
  // Before anything claims the records written: on a failure too, so the count
  // the message gives is on the disk.
  HeldSignals held;
  const WriteStatus synced = SyncWritten(db, run.written());
  if (result.status.ok()) result.status = synced;
  run.SayIfStopping();
  if (!result.status.ok()) db.change_failed = true;
  return result;
}
