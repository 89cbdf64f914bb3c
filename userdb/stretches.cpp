#include "userdb/stretches.h"

#include <algorithm>
#include <string_view>

namespace {

// Four times a scan's blocks: these passes only read, and a quarter of the system
// calls was worth more than the buffer's pages.
constexpr int kStretchRecords = 256 * 1024 / kUserRecordSize;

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
    : db_(db), next_(first), last_(last) {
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
  // The entries of the same records; those of a short index are zeros.
  s.index.resize(static_cast<size_t>(s.count) * kIndexRecordSize);
  const int64_t have = std::clamp<int64_t>(s.entries - s.first + 1, 0, s.count);
  std::span<uint8_t> entries(s.index.data(), static_cast<size_t>(have) * kIndexRecordSize);
  if (!db_.idx.ReadAt(static_cast<int64_t>(s.first - 1) * kIndexRecordSize, entries).ok()) {
    failure_ = FailedAt(kIdxName, s.first, ChangeFault::kReadFailed);
    return false;
  }
  std::fill(s.index.begin() + static_cast<ptrdiff_t>(entries.size()), s.index.end(), 0);
  next_ += s.count;
  return true;
}
