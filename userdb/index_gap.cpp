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
  if (got > 0) {
    *end = IndexOffset(n) + static_cast<int64_t>(got);
    return true;
  }
  const int64_t length = db.idx.Length();
  if (length < 0) return false;
  *end = std::min(length, IndexOffset(n));
  return true;
}

void CompleteEntry(std::span<uint8_t> entry, size_t from, std::span<const uint8_t> user, int n) {
  UserRecord record;
  std::copy(user.begin(), user.end(), record.bytes.begin());
  const IndexRecord rebuilt = RebuiltEntry(record, n);
  std::copy(rebuilt.bytes.begin() + static_cast<std::ptrdiff_t>(from), rebuilt.bytes.end(),
            entry.begin() + static_cast<std::ptrdiff_t>(from));
}

WriteStatus FillIndexGap(UserDatabase& db, int64_t from, int n) {
  const int64_t to = IndexOffset(n);
  std::vector<uint8_t> users;
  std::vector<uint8_t> entries;
  for (int k = static_cast<int>(from / kIndexRecordSize) + 1; k < n; k += kGapRecords) {
    const int count = std::min(kGapRecords, n - k);
    users.resize(static_cast<size_t>(count) * kUserRecordSize);
    entries.resize(static_cast<size_t>(count) * kIndexRecordSize);
    if (!db.dat.ReadAt(UserOffset(k), users).ok())
      return FailedAt(kDatName, k, ChangeFault::kReadFailed);
    for (int i = 0; i < count; ++i)
      CompleteEntry(
          std::span(entries).subspan(static_cast<size_t>(i) * kIndexRecordSize, kIndexRecordSize),
          0,
          std::span<const uint8_t>(users).subspan(static_cast<size_t>(i) * kUserRecordSize,
                                                  kUserRecordSize),
          k + i);
    // A partial entry at the old end keeps the bytes it has.
    const int64_t start = std::max(from, IndexOffset(k));
    const auto skip = static_cast<size_t>(start - IndexOffset(k));
    const auto upto = static_cast<size_t>(std::min(to, IndexOffset(k + count)) - IndexOffset(k));
    if (!db.idx.WriteAt(start, std::span<const uint8_t>(entries).subspan(skip, upto - skip)).ok())
      return FailedAt(kIdxName, n);
  }
  return {};
}
