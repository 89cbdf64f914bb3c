#include "userdb/change_write.h"

#include <algorithm>
#include <cerrno>

#include "userdb/byte_runs.h"
#include "userdb/index_gap.h"

namespace {

// One file's part of a change: the entry or the record at `base`.
struct Part {
  RecordFile& file;
  int64_t base;
  std::span<const uint8_t> was;
  std::span<const uint8_t> now;  // bytes that were in the file when it was read
  // The board may cut a file at any moment, and a pwrite past its end would lengthen
  // it with zeros: each pwrite reads the file's length right before it and is made only
  // while the part is wholly in. A store through the window needs no such check: past
  // the end, the kernel refuses it (a page the file no longer reaches) or drops it (the
  // rest of the last page), and never lengthens the file.
  StoreWindow* window;
  const std::vector<ByteRun>* runs;  // null: searched for as they are walked

  bool Stores(int64_t at, size_t size) const {
    return window != nullptr && window->Covers(at, size);
  }
  // One write: a store through the window where it covers the bytes.
  IoResult Put(int64_t at, std::span<const uint8_t> bytes, size_t* landed = nullptr) const {
    if (Stores(at, bytes.size())) return window->StoreAt(at, bytes, landed);
    return file.WriteAt(at, bytes, landed);
  }

  ByteRun First() const {
    if (runs == nullptr) return NextDifferingRun(was, now, 0);
    return runs->empty() ? ByteRun{static_cast<int>(was.size()), 0} : runs->front();
  }
  ByteRun After(const ByteRun& run) const {
    if (runs == nullptr) return NextDifferingRun(was, now, run.offset + run.length);
    const auto next = std::upper_bound(runs->begin(), runs->end(), run.offset,
                                       [](int at, const ByteRun& r) { return at < r.offset; });
    return next == runs->end() ? ByteRun{static_cast<int>(was.size()), 0} : *next;
  }
};

void FindRuns(std::span<const uint8_t> was, std::span<const uint8_t> now,
              std::vector<ByteRun>* out) {
  out->clear();
  for (ByteRun r = NextDifferingRun(was, now, 0); r.length > 0;
       r = NextDifferingRun(was, now, r.offset + r.length))
    out->push_back(r);
}

// kPastTheEnd once the part is no longer wholly in its file; kStatFailed when its
// length cannot be read.
ChangeFault StillInFile(const Part& part) {
  const int64_t length = part.file.Length();
  if (length < 0) return ChangeFault::kStatFailed;
  if (length < part.base + static_cast<int64_t>(part.now.size())) return ChangeFault::kPastTheEnd;
  return ChangeFault::kNone;
}

// `reached` counts the bytes of the part's runs, in order, that reached the file,
// also when a write failed part of the way: what a put-back has to undo. Inline, so
// that ALL returns through a frame fewer after each write's system call.
inline ChangeFault WriteRuns(const Part& part, ByteRun first, int64_t* reached) {
  for (ByteRun run = first; run.length > 0; run = part.After(run)) {
    const int64_t at = part.base + run.offset;
    if (!part.Stores(at, run.length)) {
      if (const ChangeFault gone = StillInFile(part); gone != ChangeFault::kNone) return gone;
    }
    size_t done = 0;
    const IoResult result = part.Put(at, part.now.subspan(run.offset, run.length), &done);
    *reached += static_cast<int64_t>(done);
    if (result.err == ENXIO) return ChangeFault::kPastTheEnd;  // a store the file was cut under
    if (!result.ok()) return ChangeFault::kWriteFailed;
  }
  return ChangeFault::kNone;
}

// The first `reached` bytes of the part's runs as they were, and, with cut_at >= 0,
// the file cut back to that length; synced.
bool PutBackRuns(const Part& part, int64_t reached, int64_t cut_at) {
  bool put_back = true;
  for (ByteRun run = part.First(); run.length > 0 && reached > 0; run = part.After(run)) {
    const int64_t at = part.base + run.offset;
    int64_t length = std::min<int64_t>(run.length, reached);
    reached -= length;
    // Bytes the board has cut away since are gone: nothing is put back past the end,
    // and a store to a page cut away holds nothing to put back.
    if (!part.Stores(at, static_cast<size_t>(length))) {
      const int64_t end = part.file.Length();
      if (end < 0) {
        put_back = false;
        continue;
      }
      length = std::clamp<int64_t>(end - at, 0, length);
      if (length == 0) continue;
    }
    const auto was = part.was.subspan(run.offset, static_cast<size_t>(length));
    if (const IoResult back = part.Put(at, was); !back.ok() && back.err != ENXIO) put_back = false;
  }
  if (cut_at >= 0 && !part.file.Truncate(cut_at).ok()) put_back = false;
  return part.file.Sync().ok() && put_back;
}

// The entry's runs within the file; past the end of a short index, the entries up
// to it as the rebuild makes them and the rest of it whole, so the index never ends
// in zeros or in part of an entry. *lengthened once anything went past the end.
WriteStatus WriteEntry(UserDatabase& db, const RecordEdit& edit, const Part& entry,
                       int64_t* reached, bool* lengthened) {
  if (const ByteRun first = entry.First(); first.length > 0) {
    if (const ChangeFault fault = WriteRuns(entry, first, reached); fault != ChangeFault::kNone)
      return FailedAt(kIdxName, edit.n, fault);
  }
  if (edit.short_index_length < 0) return {};
  *lengthened = true;
  if (edit.gap != nullptr)
    if (WriteStatus gap = WriteIndexGap(db, *edit.gap, edit.n); !gap.ok()) return gap;
  const size_t from = entry.now.size();
  if (!db.idx.WriteAt(entry.base + static_cast<int64_t>(from), edit.entry.subspan(from)).ok())
    return FailedAt(kIdxName, edit.n);
  return {};
}

}  // namespace

void FindEditRuns(const RecordEdit& edit, EditRuns* out) {
  FindRuns(edit.was_entry, edit.entry, &out->entry);
  FindRuns(edit.was_user, edit.user, &out->user);
}

WriteStatus WriteEdit(UserDatabase& db, const RecordEdit& edit, SyncMode sync) {
  const int64_t entry_base = IndexOffset(edit.n);
  // Of a short index's entry only the bytes in the file are compared run by run.
  const size_t in_file = edit.short_index_length < 0
                             ? kIndexRecordSize
                             : static_cast<size_t>(std::clamp<int64_t>(
                                   edit.short_index_length - entry_base, 0, kIndexRecordSize));
  const EditRuns* runs = edit.short_index_length < 0 ? edit.runs : nullptr;
  const Part entry{db.idx,
                   entry_base,
                   edit.was_entry.first(in_file),
                   edit.entry.first(in_file),
                   edit.entry_window,
                   runs != nullptr ? &runs->entry : nullptr};
  const Part user{db.dat,    UserOffset(edit.n), edit.was_user,
                  edit.user, edit.user_window,   runs != nullptr ? &runs->user : nullptr};
  int64_t entry_reached = 0;
  int64_t user_reached = 0;
  bool lengthened = false;
  // A write that reached the file but not the disk is put back too.
  auto synced = [sync](RecordFile& file) {
    return sync == SyncMode::kByCaller || file.Sync().ok();
  };
  auto failed = [&](WriteStatus status) {
    const bool user_back = user_reached == 0 || PutBackRuns(user, user_reached, -1);
    const bool entry_back =
        (entry_reached == 0 && !lengthened) ||
        PutBackRuns(entry, entry_reached, lengthened ? edit.short_index_length : -1);
    status.not_put_back = !user_back ? kDatName : !entry_back ? kIdxName : std::string_view();
    return status;
  };

  WriteStatus status;
  status.recno = edit.n;
  if (!std::equal(edit.was_entry.begin(), edit.was_entry.end(), edit.entry.begin())) {
    if (WriteStatus wrote = WriteEntry(db, edit, entry, &entry_reached, &lengthened); !wrote.ok())
      return failed(wrote);
    if (!synced(db.idx)) return failed(FailedAt(kIdxName, edit.n));
    status.wrote_index = true;
  }
  // One pass over the record: the search for the first run is the test for a change.
  if (const ByteRun first = user.First(); first.length > 0) {
    ChangeFault fault = WriteRuns(user, first, &user_reached);
    if (fault == ChangeFault::kNone && !synced(db.dat)) fault = ChangeFault::kWriteFailed;
    if (fault != ChangeFault::kNone) return failed(FailedAt(kDatName, edit.n, fault));
    status.wrote_user = true;
  }
  return status;
}
