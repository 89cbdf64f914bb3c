#include "userdb/recovery.h"

#include <algorithm>
#include <set>

#include "userdb/journal_fields.h"
#include "userdb/journal_runs.h"

namespace {

class Recovery {
 public:
  Recovery(UserDatabase& db, Journal& journal) : db_(db), journal_(journal) {}

  // A field an append (an undo's redo of one) wrote past its file's journaled end:
  // undone by cutting the file back there, only while it ends no later than the append
  // left it (a longer file is never cut). False for any other field.
  bool CutBack(const JournalRecord& unit, const JournalField& f, FieldNow state) {
    const int64_t before = f.file == JournalFileId::kIndex ? unit.idx_length : unit.dat_length;
    if (!unit.append || f.offset < before) return false;
    RecordFile& file = FileOf(db_, f.file);
    const int64_t length = file.Length();
    if (length >= 0 && length <= before) return true;  // nothing of it is there
    if (state == FieldNow::kOther || length <= f.offset ||
        length > f.offset + static_cast<int64_t>(f.was.size())) {
      left_.insert(RecordOfField(f));
      return true;
    }
    if (!file.Truncate(before).ok()) failed_ = true;
    // What lay past the file's end was never there to put back.
    JournalField there = f;
    there.was.resize(static_cast<size_t>(length - f.offset));
    Wrote(there);
    return true;
  }

  // Each field of the record to `to` (its now, or its was), where it is ours.
  void Apply(const JournalRecord& unit, bool finish) {
    std::vector<const JournalField*> fields;
    for (const JournalField& f : unit.fields) fields.push_back(&f);
    if (!finish) std::reverse(fields.begin(), fields.end());
    for (const JournalField* f : fields) {
      RecordFile& file = FileOf(db_, f->file);
      if (!file.IsOpen()) continue;
      std::vector<uint8_t> current;
      if (!ReadField(db_, *f, &current).ok()) {
        failed_ = true;
        continue;
      }
      const FieldNow state = CompareField(current, *f);
      if (!finish && CutBack(unit, *f, state)) continue;
      if (state == (finish ? FieldNow::kNow : FieldNow::kWas)) continue;
      // Only an append lengthens the user file, from the end it found (or an undo's
      // cut, undone, from where it cut): a record the board has cut away since is not
      // written again past the file's end.
      if (f->file == JournalFileId::kUser) {
        const int64_t length = file.Length();
        const bool appends =
            finish ? unit.append && f->offset >= unit.dat_length && length >= unit.dat_length
                   : unit.cut && length >= f->offset;
        if (length < 0) {
          failed_ = true;
          continue;
        }
        if (f->offset + static_cast<int64_t>(f->was.size()) > length && !appends) {
          left_.insert(RecordOfField(*f));
          continue;
        }
      }
      if (state == FieldNow::kOther) {
        left_.insert(RecordOfField(*f));
        if (f->file == JournalFileId::kIndex && cut_to_ >= 0 &&
            f->offset + static_cast<int64_t>(f->was.size()) > cut_to_)
          cut_to_ = -1;  // the board wrote past the old end: nothing is cut
        continue;
      }
      if (!file.WriteAt(f->offset, finish ? f->now : f->was).ok()) failed_ = true;
      Wrote(*f);
    }
  }

  // A run that wrote past the end of a short index lengthened it: undone, the index is
  // cut back to its length before the run instead, while it ends within what the run
  // wrote and no field past that length is the board's.
  // Each group is read here and again when it is put back, one at a time: memory stays
  // one group's, however many records the run reached.
  void StartUndo(const std::vector<const JournalUnit*>& groups) {
    cut_to_ = -1;
    int64_t before = -1;
    int64_t reached = -1;
    for (const JournalUnit* unit : groups) {
      JournalRecord rec;
      if (!Read(*unit, &rec)) continue;
      if (before < 0 || rec.idx_length < before) before = rec.idx_length;
      for (const JournalField& f : rec.fields)
        if (f.file == JournalFileId::kIndex)
          reached = std::max<int64_t>(reached, f.offset + static_cast<int64_t>(f.was.size()));
    }
    const int64_t now = db_.idx.IsOpen() ? db_.idx.Length() : -1;
    if (before >= 0 && reached > before && now > before && now <= reached) cut_to_ = before;
  }
  void EndUndo() {
    if (cut_to_ < 0) return;
    if (!db_.idx.Truncate(cut_to_).ok()) failed_ = true;
    wrote_idx_ = true;
    cut_to_ = -1;
  }

  bool Read(const JournalUnit& unit, JournalRecord* rec) {
    if (journal_.ReadRecord(unit.offset, rec)) return true;
    failed_ = true;
    return false;
  }

  RecoveryReport Run() {
    RecoveryReport report;
    int64_t end = 0;
    std::vector<JournalRun> runs = ReadRuns(journal_, &end, RunDetail::kPending);
    // A journal read only in part may hide a change that must be made whole.
    if (end < 0) {
      report.failed = true;
      return report;
    }
    std::vector<JournalRecord> marks;
    for (const JournalRun& run : runs) {
      for (const JournalUnit& unit : run.units) {
        if (!run.OpenChange(unit)) continue;
        JournalRecord rec;
        if (!Read(unit, &rec)) continue;
        records_.clear();
        Apply(rec, true);
        marks.push_back(Mark(run.id, unit.seq, 1));
        ++report.finished;
        const int n = rec.fields.empty() ? 0 : RecordOfField(rec.fields.front());
        report.lines.push_back("Finished the change to record " + std::to_string(n) + " of run " +
                               std::to_string(run.id) + ".");
      }
      if (!run.OpenGroups()) continue;
      records_.clear();
      std::vector<const JournalUnit*> groups;  // newest first
      for (auto unit = run.units.rbegin(); unit != run.units.rend(); ++unit)
        if (unit->type == JournalType::kGroup) groups.push_back(&*unit);
      StartUndo(groups);
      for (const JournalUnit* unit : groups) {
        JournalRecord rec;
        if (Read(*unit, &rec)) Apply(rec, false);
      }
      EndUndo();
      // --history counts what the run had written by the crash: what is put back.
      marks.push_back(Mark(run.id, 0, static_cast<int32_t>(records_.size())));
      marks.back().counts_records = true;
      ++report.undone;
      report.lines.push_back("Undid run " + std::to_string(run.id) + " as a whole: " +
                             std::to_string(records_.size()) + " records put back.");
    }
    for (int n : left_)
      report.lines.push_back("Record " + std::to_string(n) +
                             " was changed by the board since; left as it is.");
    if (wrote_idx_ && !db_.idx.Sync().ok()) failed_ = true;
    if (wrote_dat_ && !db_.dat.Sync().ok()) failed_ = true;
    // Marked only once the files are on the disk: a recovery cut short is repeated.
    if (!failed_ && !marks.empty() && !journal_.AppendAll(marks).ok()) failed_ = true;
    report.failed = failed_;
    return report;
  }

 private:
  // The field's file is synced at the end, and each record it reaches counts as put
  // back (a file's tail an undo journaled whole spans many).
  void Wrote(const JournalField& f) {
    (f.file == JournalFileId::kIndex ? wrote_idx_ : wrote_dat_) = true;
    for (int n = RecordOfField(f); n <= LastRecordOfField(f); ++n) records_.insert(n);
  }

  // count: 1 for a change finished; for a run undone, the records put back.
  static JournalRecord Mark(uint64_t run, uint32_t ref, int32_t count) {
    JournalRecord mark;
    mark.type = JournalType::kRecovered;
    mark.run = run;
    mark.ref = ref;
    mark.count = count;
    return mark;
  }

  UserDatabase& db_;
  Journal& journal_;
  bool failed_ = false;
  bool wrote_idx_ = false;
  bool wrote_dat_ = false;
  int64_t cut_to_ = -1;  // the index's length before the run being undone, to cut back to
  std::set<int> left_;
  std::set<int> records_;
};

}  // namespace

RecoveryReport RecoverJournal(UserDatabase& db, Journal& journal) {
  return Recovery(db, journal).Run();
}
