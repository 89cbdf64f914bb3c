#include "userdb/append.h"

#include <span>

#include "base/signals.h"
#include "userdb/index_gap.h"

AppendTemplate BuildAppendTemplate(int16_t defaultsecurity, int16_t defaulttimeperday) {
  // Every byte starts as 0; members not set here stay NUL, as the BBS expects.
  AppendTemplate t;
  auto& u = t.user.bytes;
  SetText(u, um::name, "Appended Record");
  SetText(u, um::handle, "Appended");
  SetText(u, um::flags, "");
  for (const Member* ex :
       {&um::ex1, &um::ex2, &um::ex3, &um::ex4, &um::ex5, &um::ex6, &um::ex7, &um::ex8})
    SetText(u, *ex, "");
  SetInt(u, um::pagelen, 24);
  SetInt(u, um::prompt, 2);
  SetInt(u, um::input, 5);
  SetInt(u, um::box, 5);
  SetInt(u, um::menutxt, 7);
  SetInt(u, um::selectbar, 1);
  SetInt(u, um::header, 2);
  SetInt(u, um::verifybday, 1);
  SetInt(u, um::security, defaultsecurity);
  SetText(u, um::laston, "");
  SetInt(u, um::timeperday, defaulttimeperday);
  SetInt(u, um::exempt, 1);
  SetText(u, um::comments, "");
  SetText(u, um::protocol, "");

  auto& i = t.index.bytes;
  SetText(i, im::name, "Appended Record");
  SetText(i, im::handle, kDeletedMarker);
  return t;
}

namespace {
AppendResult Refused(AppendOutcome outcome) {
  return {outcome, WriteStatus{}};
}

AppendResult Failed(std::string_view file, int n, std::string_view not_cut_back = {}) {
  WriteStatus status = FailedAt(file, n);
  status.not_put_back = not_cut_back;
  return {AppendOutcome::kFailed, status};
}

AppendResult StatFailed(std::string_view file, int n) {
  return {AppendOutcome::kFailed, FailedAt(file, n, ChangeFault::kStatFailed)};
}

// What the index held where the new entry goes, so a failed append can put it back;
// normally nothing, since the entry lies just past the end.
struct IndexTail {
  int64_t length;
  size_t slot_got = 0;  // bytes of the entry's place that were in the index
  IndexRecord old_entry;
};

bool RestoreIndex(UserDatabase& db, int n, const IndexTail& tail) {
  bool restored =
      tail.slot_got == 0 ||
      db.idx.WriteAt(IndexOffset(n), std::span(tail.old_entry.bytes).first(tail.slot_got)).ok();
  restored = db.idx.Truncate(tail.length).ok() && restored;
  return db.idx.Sync().ok() && restored;
}

bool CutBackUserFile(UserDatabase& db, int64_t length) {
  const bool cut = db.dat.Truncate(length).ok();
  return db.dat.Sync().ok() && cut;
}

// kAppended when the files are as this run left them and the append may go on.
AppendResult CheckLengths(const UserDatabase& db, int count) {
  const int64_t dat_length = db.dat.Length();
  if (dat_length < 0) return StatFailed(kDatName, count + 1);
  if (dat_length % kUserRecordSize != 0) return Refused(AppendOutcome::kPartialRecord);
  if (dat_length != static_cast<int64_t>(count) * kUserRecordSize)
    return Refused(AppendOutcome::kUserFileChanged);
  const int64_t idx_length = db.idx.Length();
  if (idx_length < 0) return StatFailed(kIdxName, count + 1);
  if (idx_length != db.idx.LengthLeft()) return Refused(AppendOutcome::kIndexChanged);
  return Refused(AppendOutcome::kAppended);
}

// The board appends as we do, its entry first, and may do so while our entry is
// written and synced. Just before the record goes in, the user file must still be
// its planned length and the index as we left it; otherwise the index is put back
// only where it still holds just our entry, so the board's entry and record stay.
AppendResult CheckNothingAppended(UserDatabase& db, int n, int64_t dat_length,
                                  const IndexTail& tail, const IndexRecord& ours) {
  const int64_t now_dat = db.dat.Length();
  const int64_t now_idx = db.idx.Length();
  IndexRecord entry;
  const bool entry_ours =
      now_idx == db.idx.LengthLeft() && db.ReadIndex(n, &entry).ok() && entry == ours;
  if (now_dat == dat_length && entry_ours) return Refused(AppendOutcome::kAppended);
  if (entry_ours && !RestoreIndex(db, n, tail)) return Failed(kIdxName, n, kIdxName);
  if (now_dat < 0 || now_idx < 0) return StatFailed(now_dat < 0 ? kDatName : kIdxName, n);
  return Refused(now_dat != dat_length ? AppendOutcome::kUserFileChanged
                                       : AppendOutcome::kIndexChanged);
}

// Cuts our record, written from `from`, back off the user file, only while the file
// ends just where it does: what the board appended after it is never cut.
bool CutBackOurRecord(UserDatabase& db, int64_t from, size_t landed) {
  if (landed == 0) return true;
  const int64_t now = db.dat.Length();
  if (now != from + static_cast<int64_t>(landed)) return now >= 0;
  return CutBackUserFile(db, from);
}

// The board's record reached the end first, so ours landed past the slot at `at`: ours
// is cut back off, and the board's entry and record stay as it wrote them. Our entry
// is put back where the index still holds just it.
AppendResult BoardAppendedFirst(UserDatabase& db, int n, const IndexTail& tail,
                                const IndexRecord& ours, int64_t at, size_t landed) {
  if (!CutBackOurRecord(db, at, landed)) return Failed(kDatName, n, kDatName);
  IndexRecord entry;
  const bool entry_ours =
      db.idx.Length() == db.idx.LengthLeft() && db.ReadIndex(n, &entry).ok() && entry == ours;
  if (entry_ours && !RestoreIndex(db, n, tail)) return Failed(kIdxName, n, kIdxName);
  return Refused(AppendOutcome::kUserFileChanged);
}

AppendResult WriteBoth(UserDatabase& db, int n, const AppendTemplate& tmpl, const IndexTail& tail,
                       const IndexGap& gap, int64_t dat_length) {
  // An index short of the new entry gets the entries between as the rebuild makes them.
  if (WriteStatus wrote = WriteIndexGap(db, gap, n); !wrote.ok()) {
    if (!RestoreIndex(db, n, tail)) wrote.not_put_back = kIdxName;
    return {AppendOutcome::kFailed, wrote};
  }
  if (!db.WriteIndex(n, tmpl.index).ok() || !db.idx.Sync().ok())
    return Failed(kIdxName, n, RestoreIndex(db, n, tail) ? "" : kIdxName);
  if (AppendResult check = CheckNothingAppended(db, n, dat_length, tail, tmpl.index);
      check.outcome != AppendOutcome::kAppended)
    return check;
  // The board may still append between that check and this write: placed at the end
  // the kernel finds, our record never lands on the board's.
  int64_t at = -1;
  size_t landed = 0;
  const bool wrote = db.dat.AppendAtEnd(tmpl.user.bytes, &at, &landed).ok();
  if (at >= 0 && at != dat_length) return BoardAppendedFirst(db, n, tail, tmpl.index, at, landed);
  // Our record cut back and our entry put back: the file that could not be, if any.
  const auto put_back = [&]() -> std::string_view {
    const bool user_cut = CutBackOurRecord(db, dat_length, landed);
    const bool index_cut = RestoreIndex(db, n, tail);
    return !user_cut ? kDatName : !index_cut ? kIdxName : "";
  };
  if (!wrote || !db.dat.Sync().ok()) return Failed(kDatName, n, put_back());
  // The board's entry may have replaced ours after that check, its record then on its
  // way to our slot, where it overwrites ours: the user there is the board's.
  IndexRecord entry;
  if (!db.ReadIndex(n, &entry).ok()) {
    WriteStatus status = FailedAt(kIdxName, n, ChangeFault::kReadFailed);
    status.not_put_back = put_back();
    return {AppendOutcome::kFailed, status};
  }
  if (entry != tmpl.index) return Refused(AppendOutcome::kUserFileChanged);
  return {AppendOutcome::kAppended, WriteStatus{}};
}

AppendResult WriteNewUser(UserDatabase& db, int count, AppendTemplate& tmpl) {
  const int n = count + 1;
  const int64_t dat_length = static_cast<int64_t>(count) * kUserRecordSize;
  IndexTail tail{db.idx.LengthLeft(), 0, {}};
  if (tail.length > IndexOffset(n) &&
      !db.idx.ReadAt(IndexOffset(n), tail.old_entry.bytes, &tail.slot_got).ok())
    return {AppendOutcome::kFailed, FailedAt(kIdxName, n, ChangeFault::kReadFailed)};

  SetInt(tmpl.index.bytes, im::recno, n);
  IndexGap gap;
  if (tail.length < IndexOffset(n))
    if (WriteStatus read = ReadIndexGap(db, tail.length, n, &gap); !read.ok())
      return {AppendOutcome::kFailed, read};
  JournalRecord unit;
  if (db.journal) {
    unit.type = JournalType::kChange;
    unit.append = true;
    AddGapFields(gap, &unit.fields);
    const UserRecord empty;
    unit.fields.push_back(JournalField{JournalFileId::kIndex,
                                       IndexOffset(n),
                                       {tail.old_entry.bytes.begin(), tail.old_entry.bytes.end()},
                                       {tmpl.index.bytes.begin(), tmpl.index.bytes.end()}});
    unit.fields.push_back(JournalField{JournalFileId::kUser,
                                       UserOffset(n),
                                       {empty.bytes.begin(), empty.bytes.end()},
                                       {tmpl.user.bytes.begin(), tmpl.user.bytes.end()}});
    if (WriteStatus committed = CommitChange(db, unit, n); !committed.ok())
      return {AppendOutcome::kFailed, committed};
  }
  AppendResult result = WriteBoth(db, n, tmpl, tail, gap, dat_length);
  // A refusal after our entry was written put it back, as a failure does.
  if (db.journal) {
    WriteStatus ended = result.status;
    if (result.outcome != AppendOutcome::kAppended && ended.ok())
      ended.fault = ChangeFault::kWriteFailed;
    EndChange(db, unit, ended);
  }
  return result;
}

AppendResult TryAppend(UserDatabase& db, int count, AppendTemplate& tmpl) {
  if (WriteStatus moved = CheckFilesStillNamed(db, count + 1); !moved.ok())
    return {AppendOutcome::kFailed, moved};
  if (AppendResult check = CheckLengths(db, count); check.outcome != AppendOutcome::kAppended)
    return check;
  return WriteNewUser(db, count, tmpl);
}
}  // namespace

AppendResult AppendUser(UserDatabase& db, int count, AppendTemplate& tmpl) {
  if (count >= kMaxRecords) return Refused(AppendOutcome::kFull);
  if (WriteStatus moved = CheckFilesStillNamed(db, count + 1); !moved.ok()) {
    db.change_failed = true;
    return {AppendOutcome::kFailed, moved};
  }
  // Before the lengths are checked, so no other run appends between the check and the write.
  HeldSignals held;
  const JournalLock lock(db.journal);
  if (!lock.ok()) {
    db.change_failed = true;
    return {AppendOutcome::kFailed,
            FailedAt(kJnlName, count + 1,
                     lock.interrupted() ? ChangeFault::kInterrupted : ChangeFault::kJournalFailed)};
  }
  AppendResult result = TryAppend(db, count, tmpl);
  if (result.outcome != AppendOutcome::kAppended) db.change_failed = true;
  return result;
}
