#include "userdb/change_write.h"

#include <span>
#include <vector>

#include "userdb/byte_runs.h"

namespace {

// Bytes of this change that reached a file, and what they were before.
struct Landed {
  bool index;
  int64_t at;
  const uint8_t* was;
  size_t length;
};

IoResult WriteRuns(RecordFile& file, bool index, int64_t base, std::span<const uint8_t> was,
                   std::span<const uint8_t> now, std::vector<Landed>& landed) {
  for (const ByteRun& run : DifferingRuns(was, now)) {
    size_t done = 0;
    IoResult result = file.WriteAt(base + run.offset, now.subspan(run.offset, run.length), &done);
    // A write that failed part of the way has still changed what it reached.
    if (done > 0) landed.push_back({index, base + run.offset, was.data() + run.offset, done});
    if (!result.ok()) return result;
  }
  return {};
}

// Newest first. Bytes past the end of a short index are cut off, not written back.
std::string_view PutBack(UserDatabase& db, const std::vector<Landed>& landed,
                         int64_t short_index_length) {
  bool user_put_back = true;
  bool index_put_back = true;
  bool user_touched = false;
  bool index_touched = false;
  bool index_lengthened = false;
  for (auto it = landed.rbegin(); it != landed.rend(); ++it) {
    size_t length = it->length;
    if (it->index && short_index_length >= 0 &&
        it->at + static_cast<int64_t>(length) > short_index_length) {
      index_lengthened = true;
      length = it->at >= short_index_length ? 0 : static_cast<size_t>(short_index_length - it->at);
    }
    (it->index ? index_touched : user_touched) = true;
    RecordFile& file = it->index ? db.idx : db.dat;
    if (length > 0 && !file.WriteAt(it->at, std::span(it->was, length)).ok())
      (it->index ? index_put_back : user_put_back) = false;
  }
  if (index_lengthened && !db.idx.Truncate(short_index_length).ok()) index_put_back = false;
  if (user_touched && !db.dat.Sync().ok()) user_put_back = false;
  if (index_touched && !db.idx.Sync().ok()) index_put_back = false;
  if (!user_put_back) return kDatName;
  if (!index_put_back) return kIdxName;
  return {};
}

}  // namespace

WriteStatus WriteEdit(UserDatabase& db, const RecordEdit& edit, SyncMode sync) {
  std::vector<Landed> landed;
  auto failed = [&](std::string_view file) {
    WriteStatus status = FailedAt(file, edit.n);
    status.not_put_back = PutBack(db, landed, edit.short_index_length);
    return status;
  };
  // A write that reached the file but not the disk is put back too.
  auto synced = [sync](RecordFile& file) {
    return sync == SyncMode::kByCaller || file.Sync().ok();
  };

  WriteStatus status;
  status.recno = edit.n;
  if (edit.entry != edit.was_entry) {
    if (!WriteRuns(db.idx, true, IndexOffset(edit.n), edit.was_entry.bytes, edit.entry.bytes,
                   landed)
             .ok() ||
        !synced(db.idx))
      return failed(kIdxName);
    status.wrote_index = true;
  }
  if (edit.user != edit.was_user) {
    if (!WriteRuns(db.dat, false, UserOffset(edit.n), edit.was_user.bytes, edit.user.bytes, landed)
             .ok() ||
        !synced(db.dat))
      return failed(kDatName);
    status.wrote_user = true;
  }
  return status;
}
