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
// The pages of the records done are handed to the disk as the run goes, so that the
// sync at the end does not write the whole run alone. They go in whole 2 MiB pieces
// on 2 MiB boundaries, at least 2 MiB behind the stores: a file read back from the disk
// or written in one go sits in folios that large, and a folio handed to the disk while
// the run still stores into it is dirtied again and written twice.
constexpr int64_t kWriteBackPiece = 2 * 1024 * 1024;

// Where the write-back may reach once the bytes before `done` are stored.
int64_t WriteBackLimit(int64_t done) {
  return std::max<int64_t>(done - kWriteBackPiece, 0) / kWriteBackPiece * kWriteBackPiece;
}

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
  std::vector<int> records;  // in the order written, which is rising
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
        user_written_back_(UserOffset(first)),
        index_written_back_(IndexOffset(first)) {}

  // Reads the stretch at `first` and changes its records.
  WriteStatus RunStretch(int first) {
    const WriteStatus status = ChangeStretch(first);
    if (status.ok()) StartWriteBack(first + stretch_.count);
    return status;
  }

  const Written& written() const { return written_; }

  // The board may have cut USERFILE.DAT under the run. A record cut away is not one
  // the run changed, and where one is, the run failed there: the records written that
  // are still wholly in the file, and the status with the first record that is not.
  int WrittenInFile(WriteStatus* status) const {
    const std::vector<int>& records = written_.records;
    const int64_t length = db_.dat.Length();
    if (length < 0) return static_cast<int>(records.size());
    const auto whole = static_cast<int>(std::min<int64_t>(length / kUserRecordSize, kMaxRecords));
    const auto gone = std::upper_bound(records.begin(), records.end(), whole);
    if (gone != records.end()) {
      const bool later = status->fault == ChangeFault::kPastTheEnd && status->file == kDatName &&
                         status->not_put_back.empty() && *gone < status->recno;
      if (status->ok()) *status = FailedAt(kDatName, *gone, ChangeFault::kPastTheEnd);
      if (later) status->recno = *gone;
    }
    return static_cast<int>(gone - records.begin());
  }

 private:
  // The records before `next` are done.
  void StartWriteBack(int next) {
    if (const int64_t upto = WriteBackLimit(UserOffset(next)); upto > user_written_back_) {
      if (written_.user) db_.dat.StartWriteBack(user_written_back_, upto);
      user_written_back_ = upto;
    }
    if (const int64_t upto = WriteBackLimit(IndexOffset(next)); upto > index_written_back_) {
      if (written_.index) db_.idx.StartWriteBack(index_written_back_, upto);
      index_written_back_ = upto;
    }
  }

  WriteStatus ChangeStretch(int first) {
    if (WriteStatus moved = CheckFilesStillNamed(db_, first); !moved.ok()) return moved;
    stretch_.first = first;
    stretch_.count = std::min(kStretchRecords, last_ - first + 1);
    if (WriteStatus read = ReadStretch(db_, stretch_); !read.ok()) return read;
    MapWindows();
    index_end_ = IndexOffset(first) + static_cast<int64_t>(stretch_.entries_got);
    // With no entry of the stretch there, the index may end well before it.
    if (stretch_.entries_got == 0 && !ShortIndexEnd(db_, first, 0, &index_end_))
      return FailedAt(kIdxName, first, ChangeFault::kStatFailed);
    for (int n = first; n < first + stretch_.count; ++n)
      if (WriteStatus status = ChangeRecord(n); !status.ok()) return status;
    return {};
  }

  // The stretch's writes are stores through shared mappings, so that a file the board
  // cuts under the run is never lengthened again. Where a mapping cannot be made,
  // nothing is mapped and they are pwrites, each after a check of the file's length.
  void MapWindows() {
    const int64_t count = stretch_.count;
    (void)user_window_.Map(db_.dat, UserOffset(stretch_.first), count * kUserRecordSize);
    (void)entry_window_.Map(db_.idx, IndexOffset(stretch_.first), count * kIndexRecordSize);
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

    const RecordEdit edit{n,
                          was_user,
                          user.bytes,
                          was_entry,
                          entry.bytes,
                          short_index ? index_end_ : -1,
                          &user_window_,
                          &entry_window_};
    const WriteStatus status = WriteEdit(db_, edit, SyncMode::kByCaller);
    if (!status.ok()) return status;
    if (!status.wrote_index && !status.wrote_user) return {};  // the change changed nothing
    // An entry written past the end of a short index has lengthened it.
    if (short_index && status.wrote_index) index_end_ = std::max(index_end_, db_.idx.LengthLeft());
    written_.records.push_back(n);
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
  StoreWindow user_window_;
  StoreWindow entry_window_;
  int64_t index_end_ = 0;  // where the index ends, as far as this stretch knows
  Written written_;
  // The bytes before these have been handed to the disk, or had nothing to hand.
  int64_t user_written_back_;
  int64_t index_written_back_;
};

}  // namespace

RangeResult ChangeUserRange(UserDatabase& db, int first, int last, const NumberedChange& change,
                            const RangeReports& reports) {
  // Held for the whole run, so there is no moment between stretches where a signal
  // ends it unsynced; one that came is acted on after its stretch and the write-back.
  HeldSignals held;
  RangeRun run(db, first, last, change, reports);
  RangeResult result;
  for (int at = first; at <= last; at += kStretchRecords) {
    result.status = run.RunStretch(at);
    if (!result.status.ok() || PendingEndingSignal() != 0) break;
  }
  // Before anything claims the records written: on a failure too, so the count
  // the message gives is on the disk.
  const WriteStatus synced = SyncWritten(db, run.written());
  if (result.status.ok()) result.status = synced;
  result.written = run.WrittenInFile(&result.status);
  result.stopped = PendingEndingSignal() != 0;
  if (!result.status.ok()) db.change_failed = true;
  return result;
}
