#include "userdb/append.h"

#include "platform/signals.h"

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

AppendResult Failed(std::string_view file, int n) {
  return {AppendOutcome::kFailed, FailedAt(file, n)};
}

// What the index held where the new entry goes, so a failed append can put it back;
// normally nothing, since the entry lies just past the end.
struct IndexTail {
  int64_t length;
  bool slot_existed;
  IndexRecord old_entry;
};

void RestoreIndex(UserDatabase& db, int n, const IndexTail& tail) {
  if (tail.slot_existed) db.WriteIndex(n, tail.old_entry);
  db.idx.Truncate(tail.length);
  db.idx.Sync();
}
}  // namespace

AppendResult AppendUser(UserDatabase& db, int count, AppendTemplate& tmpl) {
  if (count >= kMaxRecords) return Refused(AppendOutcome::kFull);
  HeldSignals held;
  // The BBS may have added a user since start-up, or left a partial record.
  const int64_t dat_length = static_cast<int64_t>(count) * kUserRecordSize;
  if (db.dat.Length() != dat_length) return Refused(AppendOutcome::kChangedOnDisk);

  const int n = count + 1;
  IndexTail tail{db.idx.Length(), false, {}};
  if (tail.length < 0) return Failed(kIdxName, n);
  tail.slot_existed = tail.length >= static_cast<int64_t>(n) * kIndexRecordSize;
  if (tail.slot_existed && !db.ReadIndex(n, &tail.old_entry).ok()) return Failed(kIdxName, n);

  SetInt(tmpl.index.bytes, im::recno, n);
  if (!db.WriteIndex(n, tmpl.index).ok() || !db.idx.Sync().ok()) {
    RestoreIndex(db, n, tail);
    return Failed(kIdxName, n);
  }
  if (!db.WriteUser(n, tmpl.user).ok() || !db.dat.Sync().ok()) {
    db.dat.Truncate(dat_length);
    db.dat.Sync();
    RestoreIndex(db, n, tail);
    return Failed(kDatName, n);
  }
  return {AppendOutcome::kAppended, WriteStatus{}};
}
