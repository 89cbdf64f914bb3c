#include "userdb/change_range.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "base/signals.h"
#include "userdb/change_write.h"
#include "userdb/index_gap.h"
#include "userdb/journal_fields.h"
#include "userdb/stretches.h"

namespace {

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
// A journal group: at most this many stretches (every stretch of the largest file),
// or this many bytes of fields. Each costs one sync of the journal, which waits behind
// the write-back the run has already handed to the disk: most runs are one group.
constexpr int kGroupStretches = 1024;
constexpr size_t kGroupBytes = 1024 * 1024;
constexpr int kGroupRecords = kGroupStretches * (kStretchBytes / kUserRecordSize + 1);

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
        reader_(db, StretchFiles::kBoth, kStretchBytes, first, last),
        user_written_back_(UserOffset(first)),
        index_written_back_(IndexOffset(first)) {
    MapWindows(first);
    // Where each record's fields begin, for a group of the whole range at most.
    if (db.journal)
      planned_at_.reserve(static_cast<size_t>(std::min(last - first + 1, kGroupRecords)) + 1);
  }

  // With a journal: reads the stretches from `first` on, a group, and journals
  // what their records would change, synced; returns the first record after it.
  WriteStatus PlanGroup(int first, int* after) {
    planned_.Clear();
    planned_at_.clear();
    planned_short_.clear();
    group_first_ = first;
    int at = first;
    for (int s = 0; s < kGroupStretches && at <= last_ && planned_.Size() < kGroupBytes; ++s) {
      if (WriteStatus read = reader_.ReadFrom(at); !read.ok()) return read;
      int64_t index_end = 0;
      if (!reader_.IndexEnd(&index_end)) return FailedAt(kIdxName, at, ChangeFault::kStatFailed);
      // The entries the group will write past a short index's end lengthen it.
      index_end = std::max(index_end, planned_end_);
      const RecordStretch& stretch = reader_.stretch();
      for (int n = at; n < at + stretch.count; ++n) {
        planned_at_.push_back(planned_.Size());
        if (!stretch.WholeUser(n)) continue;
        RecordEdit edit;
        if (WriteStatus read = EditOf(n, index_end, RangePass::kPlan, &edit); !read.ok())
          return read;
        if (edit.short_index_length >= 0) planned_short_.push_back(n);
        const size_t before = planned_.Size();
        AppendFieldsOfEdit(edit, &planned_);
        // An entry written past a short index's end lengthens it for the records after.
        if (edit.short_index_length >= 0 && planned_.Size() > before &&
            planned_.At(before).file == JournalFileId::kIndex)
          index_end = planned_end_ = IndexOffset(n) + kIndexRecordSize;
      }
      at += stretch.count;
    }
    planned_at_.push_back(planned_.Size());
    *after = at;
    if (planned_.Empty()) return {};
    return CommitGroup(planned_, first);
  }

  // The run's end in the journal: done, or ended early with what it wrote kept.
  bool MarkEnd(JournalType type, int written_before) {
    if (!db_.journal || !db_.journal->RunStarted() || end_marked_) return true;
    end_marked_ = true;
    const auto count = static_cast<int32_t>(written_before + written_.records.size());
    return db_.journal->Mark(type, 0, count).ok();
  }

  // Reads the stretch at `first` and changes its records.
  WriteStatus RunStretch(int first) {
    const WriteStatus status = ChangeStretch(first);
    if (status.ok()) StartWriteBack(first + reader_.stretch().count);
    return status;
  }

  const Written& written() const { return written_; }
  int PerStretch() const { return reader_.per_stretch(); }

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
      user_window_.DropBefore(upto);
      if (written_.user) db_.dat.StartWriteBack(user_written_back_, upto);
      user_written_back_ = upto;
    }
    if (const int64_t upto = WriteBackLimit(IndexOffset(next)); upto > index_written_back_) {
      entry_window_.DropBefore(upto);
      if (written_.index) db_.idx.StartWriteBack(index_written_back_, upto);
      index_written_back_ = upto;
    }
  }

  WriteStatus ChangeStretch(int first) {
    if (WriteStatus read = reader_.ReReadForChange(first); !read.ok()) return read;
    NarrowWindows();
    if (!reader_.IndexEnd(&index_end_)) return FailedAt(kIdxName, first, ChangeFault::kStatFailed);
    for (int n = first; n < first + reader_.stretch().count; ++n)
      if (WriteStatus status = ChangeRecord(n); !status.ok()) return status;
    return {};
  }

  // The stretches' writes are stores through shared mappings, so that a file the board
  // cuts under the run is never lengthened again. Each file is mapped once for the
  // whole run: a mapping made and dropped per stretch costs two system calls, and each
  // drop marks every large folio it held dirty again. Where a mapping cannot be made,
  // nothing is mapped for the run and the stores are pwrites, each after a check of the
  // file's length.
  void MapWindows(int first) {
    const int64_t count = last_ - first + 1;
    (void)user_window_.Map(db_.dat, UserOffset(first), count * kUserRecordSize);
    (void)entry_window_.Map(db_.idx, IndexOffset(first), count * kIndexRecordSize);
  }

  // Each stretch stores only into its own records.
  void NarrowWindows() {
    const RecordStretch& stretch = reader_.stretch();
    const int64_t count = stretch.count;
    if (user_window_.Mapped())
      user_window_.Narrow(UserOffset(stretch.first), count * kUserRecordSize);
    if (entry_window_.Mapped())
      entry_window_.Narrow(IndexOffset(stretch.first), count * kIndexRecordSize);
  }

  // Record n of the stretch read, changed in user_ and entry_; past a short index's
  // end, with the entries between read into gap_.
  WriteStatus EditOf(int n, int64_t index_end, RangePass pass, RecordEdit* out) {
    RecordStretch& stretch = reader_.stretch();
    const std::span<const uint8_t> was_user = stretch.User(n);
    const std::span<uint8_t> was_entry = stretch.Entry(n);
    const bool short_index = index_end < IndexOffset(n) + kIndexRecordSize;
    if (short_index)
      CompleteEntry(was_entry,
                    static_cast<size_t>(std::max<int64_t>(index_end - IndexOffset(n), 0)), was_user,
                    n);
    std::copy(was_user.begin(), was_user.end(), user_.bytes.begin());
    std::copy(was_entry.begin(), was_entry.end(), entry_.bytes.begin());
    change_(n, user_, entry_, pass);
    gap_ = IndexGap{};
    if (short_index && !std::equal(was_entry.begin(), was_entry.end(), entry_.bytes.begin()))
      if (WriteStatus read = ReadIndexGap(db_, index_end, n, &gap_); !read.ok()) return read;
    *out = RecordEdit{n,         was_user,      user_.bytes,
                      was_entry, entry_.bytes,  short_index ? index_end : -1,
                      &gap_,     &user_window_, &entry_window_};
    return {};
  }

  WriteStatus CommitGroup(const JournalFieldList& fields, int n) {
    JournalRecord group;
    group.type = JournalType::kGroup;
    group.dat_length = db_.dat.Length();
    group.idx_length = db_.idx.Length();
    group.listed = &fields;
    const IoResult committed = db_.journal->Commit(group);
    if (!committed.ok()) return FailedAt(kJnlName, n, ChangeFault::kJournalFailed);
    return {};
  }

  // The board may have changed the record between the plan and this fresh read:
  // what will be written then is journaled on its own before it is. Where the plan
  // holds, the edit takes the runs its check found, for its write.
  WriteStatus JournalIfUnplanned(RecordEdit* checked) {
    if (!db_.journal) return {};
    const RecordEdit& edit = *checked;
    const size_t k = static_cast<size_t>(edit.n - group_first_);
    const bool planned = k + 1 < planned_at_.size();
    std::span<const uint8_t> plan;
    if (planned)
      plan = planned_.Bytes().subspan(planned_at_[k], planned_at_[k + 1] - planned_at_[k]);
    // Where the index was whole both times, the plan is checked against the runs the
    // write is to write, without making the record's fields again; a short index's
    // entry is journaled whole, so there the fields are made and compared.
    const bool short_index =
        edit.short_index_length >= 0 ||
        std::binary_search(planned_short_.begin(), planned_short_.end(), edit.n);
    if (planned && !short_index) {
      FindEditRuns(edit, &runs_);
      if (AsPlanned(edit, planned_at_[k], planned_at_[k + 1])) {
        checked->runs = &runs_;
        return {};
      }
    }
    unplanned_.Clear();
    AppendFieldsOfEdit(edit, &unplanned_);
    const std::span<const uint8_t> fields = unplanned_.Bytes();
    if (planned && std::equal(fields.begin(), fields.end(), plan.begin(), plan.end())) return {};
    if (unplanned_.Empty()) return {};
    return CommitGroup(unplanned_, edit.n);
  }

  // Whether the edit changes exactly what the plan journaled: each planned field holds
  // its journaled old bytes in the fresh copy and its new bytes in the changed one, and
  // each run where the copies differ (runs_) lies within one of them. The plan is the
  // fields from byte `from` of the group's to byte `to`.
  bool AsPlanned(const RecordEdit& edit, size_t from, size_t to) const {
    for (size_t at = from; at < to;) {
      const JournalFieldList::View f = planned_.At(at);
      const bool index = f.file == JournalFileId::kIndex;
      const std::span<const uint8_t> was = index ? edit.was_entry : edit.was_user;
      const std::span<const uint8_t> now = index ? edit.entry : edit.user;
      const int64_t part = f.offset - (index ? IndexOffset(edit.n) : UserOffset(edit.n));
      if (part < 0 || part + static_cast<int64_t>(f.was.size()) > static_cast<int64_t>(was.size()))
        return false;
      const auto in = static_cast<size_t>(part);
      if (!std::equal(f.was.begin(), f.was.end(), was.begin() + in) ||
          !std::equal(f.now.begin(), f.now.end(), now.begin() + in))
        return false;
      at = f.next;
    }
    auto within_plan = [&](JournalFileId file, int64_t base, const ByteRun& run) {
      for (size_t at = from; at < to;) {
        const JournalFieldList::View f = planned_.At(at);
        if (f.file == file && f.offset <= base + run.offset &&
            base + run.offset + run.length <= f.offset + static_cast<int64_t>(f.was.size()))
          return true;
        at = f.next;
      }
      return false;
    };
    for (const ByteRun& run : runs_.entry)
      if (!within_plan(JournalFileId::kIndex, IndexOffset(edit.n), run)) return false;
    for (const ByteRun& run : runs_.user)
      if (!within_plan(JournalFileId::kUser, UserOffset(edit.n), run)) return false;
    return true;
  }

  WriteStatus ChangeRecord(int n) {
    if (const RecordStretch& stretch = reader_.stretch(); !stretch.WholeUser(n)) {
      // A partial last record is not a user; a record that has gone ends the run.
      if (n == last_ && stretch.PartialUser(n)) return {};
      return FailedAt(kDatName, n, ChangeFault::kPastTheEnd);
    }
    RecordEdit edit;
    if (WriteStatus read = EditOf(n, index_end_, RangePass::kWrite, &edit); !read.ok()) return read;
    const bool short_index = edit.short_index_length >= 0;
    const std::span<const uint8_t> was_user = edit.was_user;
    const UserRecord& user = user_;
    if (WriteStatus journaled = JournalIfUnplanned(&edit); !journaled.ok()) return journaled;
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
  StretchReader reader_;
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
  // The group's journaled fields, and where each record's begin in them.
  JournalFieldList planned_;
  std::vector<size_t> planned_at_;
  JournalFieldList unplanned_;      // a record's fields made again at its write
  EditRuns runs_;                   // the runs of the record being written, as checked
  std::vector<int> planned_short_;  // the records planned with the index short, rising
  int64_t planned_end_ = 0;         // where the index will end once the groups planned are written
  IndexGap gap_;
  int group_first_ = 0;
  bool end_marked_ = false;
};

}  // namespace

RangeResult ChangeUserRange(UserDatabase& db, int first, int last, const NumberedChange& change,
                            const RangeReports& reports, int written_before) {
  // Held for the whole run, so there is no moment between stretches where a signal
  // ends it unsynced; one that came is acted on after its stretch and the write-back.
  HeldSignals held;
  RangeResult result;
  if (result.status = CheckFilesStillNamed(db, first); !result.status.ok()) {
    db.change_failed = true;
    return result;
  }
  // Held for the whole run, so no other run's change comes between its groups.
  const JournalLock lock(db.journal);
  if (lock.interrupted()) {
    // Stopped before anything was written; the signal is acted on as the hold lifts.
    result.stopped = true;
    return result;
  }
  if (!lock.ok()) {
    db.change_failed = true;
    result.status = FailedAt(kJnlName, first, ChangeFault::kJournalFailed);
    return result;
  }
  RangeRun run(db, first, last, change, reports);
  for (int at = first; at <= last && result.status.ok() && PendingEndingSignal() == 0;) {
    int after = last + 1;
    if (db.journal) result.status = run.PlanGroup(at, &after);
    for (; at < after && result.status.ok(); at += run.PerStretch()) {
      result.status = run.RunStretch(at);
      if (PendingEndingSignal() != 0) break;
    }
  }
  // Before anything claims the records written: on a failure too, so the count
  // the message gives is on the disk.
  const WriteStatus synced = SyncWritten(db, run.written());
  if (result.status.ok()) result.status = synced;
  result.written = run.WrittenInFile(&result.status);
  result.stopped = PendingEndingSignal() != 0;
  // A run that stopped keeps what it wrote, as its message says; after a crash
  // instead, with neither mark, the next start undoes it.
  const bool whole = result.status.ok() && !result.stopped;
  if (!run.MarkEnd(whole ? JournalType::kDone : JournalType::kEnded, written_before)) {
    result.end_journaled = false;
    if (result.status.ok()) result.status = FailedAt(kJnlName, last, ChangeFault::kJournalFailed);
  }
  if (db.journal && !run.written().records.empty()) (void)db.journal->Compact();
  if (!result.status.ok()) db.change_failed = true;
  return result;
}
