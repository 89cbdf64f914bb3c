#include "userdb/change_write.h"

#include <algorithm>

#include "userdb/byte_runs.h"

namespace {

// One file's part of a change: the entry or the record at `base`.
struct Part {
  RecordFile& file;
  int64_t base;
  std::span<const uint8_t> was;
  std::span<const uint8_t> now;

  ByteRun First() const { return NextDifferingRun(was, now, 0); }
  ByteRun After(const ByteRun& run) const {
    return NextDifferingRun(was, now, run.offset + run.length);
  }
};

// `reached` counts the bytes of the part's runs, in order, that reached the file,
// also when a write failed part of the way: what a put-back has to undo. Inline, so
// that ALL returns through a frame fewer after each write's system call.
inline IoResult WriteRuns(const Part& part, ByteRun first, int64_t* reached) {
  for (ByteRun run = first; run.length > 0; run = part.After(run)) {
    size_t done = 0;
    const IoResult result =
        part.file.WriteAt(part.base + run.offset, part.now.subspan(run.offset, run.length), &done);
    *reached += static_cast<int64_t>(done);
    if (!result.ok()) return result;
  }
  return {};
}

// An entry that reached past the end of a short index is written out to its own
// end, so the index never ends in part of an entry. Only bytes that were not in the
// file are written: those after the last run and after the index's old end.
IoResult CompleteShortEntry(const Part& part, int64_t short_length, int64_t* reached) {
  if (short_length < 0) return {};
  int64_t written_to = std::max(short_length, part.base);
  for (ByteRun run = part.First(); run.length > 0; run = part.After(run))
    written_to = std::max(written_to, part.base + run.offset + run.length);
  const auto from = static_cast<size_t>(written_to - part.base);
  if (from >= part.now.size()) return {};
  size_t done = 0;
  const IoResult result = part.file.WriteAt(written_to, part.now.subspan(from), &done);
  *reached += static_cast<int64_t>(done);
  return result;
}

// The first `reached` bytes of the part's runs as they were, synced. With
// cut_at >= 0, bytes from there on are cut off rather than written back; so is
// the rest of a short entry, which counts in `reached` after the runs.
bool PutBackRuns(const Part& part, int64_t reached, int64_t cut_at) {
  bool put_back = true;
  bool lengthened = false;
  for (ByteRun run = part.First(); run.length > 0 && reached > 0; run = part.After(run)) {
    const int64_t at = part.base + run.offset;
    int64_t length = std::min<int64_t>(run.length, reached);
    reached -= length;
    if (cut_at >= 0 && at + length > cut_at) {
      lengthened = true;
      length = std::max<int64_t>(0, cut_at - at);
    }
    const auto was = part.was.subspan(run.offset, static_cast<size_t>(length));
    if (length > 0 && !part.file.WriteAt(at, was).ok()) put_back = false;
  }
  if (cut_at >= 0 && reached > 0) lengthened = true;
  if (lengthened && !part.file.Truncate(cut_at).ok()) put_back = false;
  return part.file.Sync().ok() && put_back;
}

}  // namespace

WriteStatus WriteEdit(UserDatabase& db, const RecordEdit& edit, SyncMode sync) {
  const Part entry{db.idx, IndexOffset(edit.n), edit.was_entry, edit.entry};
  const Part user{db.dat, UserOffset(edit.n), edit.was_user, edit.user};
  int64_t entry_reached = 0;
  int64_t user_reached = 0;
  // A write that reached the file but not the disk is put back too.
  auto synced = [sync](RecordFile& file) {
    return sync == SyncMode::kByCaller || file.Sync().ok();
  };
  auto failed = [&](std::string_view file) {
    WriteStatus status = FailedAt(file, edit.n);
    const bool user_back = user_reached == 0 || PutBackRuns(user, user_reached, -1);
    const bool entry_back =
        entry_reached == 0 || PutBackRuns(entry, entry_reached, edit.short_index_length);
    status.not_put_back = !user_back ? kDatName : !entry_back ? kIdxName : std::string_view();
    return status;
  };

  WriteStatus status;
  status.recno = edit.n;
  // One pass over each copy: the search for the first run is the test for a change.
  if (const ByteRun first = entry.First(); first.length > 0) {
    if (!WriteRuns(entry, first, &entry_reached).ok() ||
        !CompleteShortEntry(entry, edit.short_index_length, &entry_reached).ok() || !synced(db.idx))
      return failed(kIdxName);
    status.wrote_index = true;
  }
  if (const ByteRun first = user.First(); first.length > 0) {
    if (!WriteRuns(user, first, &user_reached).ok() || !synced(db.dat)) return failed(kDatName);
    status.wrote_user = true;
  }
  return status;
}
