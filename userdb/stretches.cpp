#include "userdb/stretches.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr int kStretchRecords = 64 * 1024 / kUserRecordSize;

}  // namespace

FileExtent MeasureFiles(UserDatabase& db) {
  FileExtent extent;
  extent.dat_length = db.dat.Length();
  extent.idx_length = db.idx.Length();
  if (extent.dat_length < 0) {
    extent.failure = FailedAt(kDatName, 1, ChangeFault::kReadFailed);
  } else if (extent.idx_length < 0) {
    extent.failure = FailedAt(kIdxName, 1, ChangeFault::kReadFailed);
  } else {
    extent.records =
        static_cast<int>(std::min<int64_t>(extent.dat_length / kUserRecordSize, kMaxRecords));
    extent.entries = extent.idx_length / kIndexRecordSize;
  }
  return extent;
}

std::span<const uint8_t> RecordStretch::User(int n) const {
  return std::span(users).subspan(static_cast<size_t>(n - first) * kUserRecordSize,
                                  kUserRecordSize);
}

std::span<const uint8_t> RecordStretch::Entry(int n) const {
  return std::span(index).subspan(static_cast<size_t>(n - first) * kIndexRecordSize,
                                  kIndexRecordSize);
}

bool RecordStretch::Deleted(int n) const {
  if (!HasEntry(n)) return false;
  const std::span<const uint8_t> entry = Entry(n);
  const char* handle = reinterpret_cast<const char*>(entry.data() + im::handle.offset);
  return IsDeletedHandle(std::string_view(handle, im::handle.width));
}

StretchReader::StretchReader(UserDatabase& db, const FileExtent& extent, int first, int last)
    : db_(db),
      next_(first),
      last_(last),
      index_reader_(
          db.idx, kIndexRecordSize,
          static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(extent.entries, last)))) {
  stretch_.entries = extent.entries;
}

bool StretchReader::Next() {
  if (next_ > last_ || !failure_.ok()) return false;
  RecordStretch& s = stretch_;
  s.first = next_;
  s.count = std::min(kStretchRecords, last_ - next_ + 1);
  s.users.resize(static_cast<size_t>(s.count) * kUserRecordSize);
  if (!db_.dat.ReadAt(static_cast<int64_t>(s.first - 1) * kUserRecordSize, s.users).ok()) {
    failure_ = FailedAt(kDatName, s.first, ChangeFault::kReadFailed);
    return false;
  }
  // The index comes in blocks of its own size, copied a run of entries at a time;
  // a short index's missing entries are zeros.
  s.index.resize(static_cast<size_t>(s.count) * kIndexRecordSize);
  const int end = static_cast<int>(std::min<int64_t>(s.first + s.count, s.entries + 1));
  auto to = s.index.begin();
  for (int n = s.first; n < end;) {
    const uint8_t* entry = index_reader_.Record(n);
    if (entry == nullptr) {
      failure_ = FailedAt(kIdxName, n, ChangeFault::kReadFailed);
      return false;
    }
    const int run = std::min(end - n, index_reader_.HeldFrom(n));
    to = std::copy_n(entry, static_cast<size_t>(run) * kIndexRecordSize, to);
    n += run;
  }
  std::fill(to, s.index.end(), 0);
  next_ += s.count;
  return true;
}
