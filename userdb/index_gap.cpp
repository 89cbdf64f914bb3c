/*
 * Fills in the index entries missing before entry n, working from the user records. The end that
 * ShortIndexEnd finds goes to ReadIndexGap, which builds the missing entries in memory with
 * CompleteEntry. AddGapFields lists them for the journal and WriteIndexGap stores them; until that
 * last step the index is only read.
 */
#include "userdb/index_gap.h"

#include <algorithm>
#include <vector>

#include "userdb/rebuild.h"

namespace {
// As many records as one 64 KiB read of the user file holds.
constexpr int kGapRecords = 64 * 1024 / kUserRecordSize;
}  // namespace

bool ShortIndexEnd(const UserDatabase& db, int n, size_t got, int64_t* end) {
  *end = -1;
  if (got >= kIndexRecordSize) return true;
  // The end then falls inside entry n itself, so ReadIndexGap finds no gap and only entry n needs
  // completing.
  if (got > 0) {
    *end = IndexOffset(n) + static_cast<int64_t>(got);
    return true;
  }
  // Capped at entry n's start, so an index that is longer by now gives no gap either.
  const int64_t length = db.idx.Length();
  if (length < 0) return false;
  *end = std::min(length, IndexOffset(n));
  return true;
}

// Neither copy checks sizes: user must fit a UserRecord, and entry must hold a whole index entry.
void CompleteEntry(std::span<uint8_t> entry, size_t from, std::span<const uint8_t> user, int n) {
  UserRecord record;
  std::copy(user.begin(), user.end(), record.bytes.begin());
  const IndexRecord rebuilt = RebuiltEntry(record, n);
  std::copy(rebuilt.bytes.begin() + static_cast<std::ptrdiff_t>(from), rebuilt.bytes.end(),
            entry.begin() + static_cast<std::ptrdiff_t>(from));
}

WriteStatus ReadIndexGap(UserDatabase& db, int64_t end, int n, IndexGap* gap) {
  *gap = IndexGap{};
  // Entries count from 1: an end halfway through the third entry divides to 2, so first is 3; an
  // end exactly after the second also gives 3, with nothing kept.
  const int first = static_cast<int>(end / kIndexRecordSize) + 1;
  if (end < 0 || first >= n) return {};
  gap->end = end;
  gap->first = first;
  gap->bytes.resize(static_cast<size_t>(n - first) * kIndexRecordSize);
  // A partial entry at the old end keeps the bytes it has.
  const auto kept = static_cast<size_t>(end - IndexOffset(first));
  if (kept > 0) {
    size_t got = 0;
    if (!db.idx.ReadAt(IndexOffset(first), std::span(gap->bytes).first(kept), &got).ok() ||
        got < kept)
      return FailedAt(kIdxName, first, ChangeFault::kReadFailed);
  }
  std::vector<uint8_t> users;
  for (int k = first; k < n; k += kGapRecords) {
    const int count = std::min(kGapRecords, n - k);
    users.resize(static_cast<size_t>(count) * kUserRecordSize);
    if (!db.dat.ReadAt(UserOffset(k), users).ok())
      return FailedAt(kDatName, k, ChangeFault::kReadFailed);
    for (int i = 0; i < count; ++i) {
      const auto at = static_cast<size_t>(k + i - first) * kIndexRecordSize;
      // Only the first entry can be partial; later ones are rebuilt from byte 0.
      CompleteEntry(std::span(gap->bytes).subspan(at, kIndexRecordSize), k + i == first ? kept : 0,
                    std::span<const uint8_t>(users).subspan(
                        static_cast<size_t>(i) * kUserRecordSize, kUserRecordSize),
                    k + i);
    }
  }
  return {};
}

void AddGapFields(const IndexGap& gap, std::vector<JournalField>* fields) {
  for (size_t at = 0; at < gap.bytes.size(); at += kIndexRecordSize) {
    JournalField f;
    f.file = JournalFileId::kIndex;
    f.offset = IndexOffset(gap.first) + static_cast<int64_t>(at);
    const auto entry = std::span(gap.bytes).subspan(at, kIndexRecordSize);
    f.now.assign(entry.begin(), entry.end());
    f.was.assign(kIndexRecordSize, 0);
    // With the end 5 bytes into the first entry, 5 bytes are kept there; for later entries the
    // difference is negative and clamps to 0, leaving was all zeros.
    const int64_t kept = std::clamp<int64_t>(gap.end - f.offset, 0, kIndexRecordSize);
    std::copy_n(entry.begin(), kept, f.was.begin());
    fields->push_back(std::move(f));
  }
}

WriteStatus WriteIndexGap(UserDatabase& db, const IndexGap& gap, int n) {
  if (gap.empty()) return {};
  // Skips the kept bytes, so writing starts exactly at the old end.
  const auto skip = static_cast<size_t>(gap.end - IndexOffset(gap.first));
  if (!db.idx.WriteAt(gap.end, std::span<const uint8_t>(gap.bytes).subspan(skip)).ok())
    return FailedAt(kIdxName, n);
  return {};
}
