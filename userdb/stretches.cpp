/*
 * Reads one or both files in stretches of consecutive records, into buffers that the next read
 * overwrites. Next walks forward from the first record, while User and Entry fetch by number and
 * refill from the record asked for when the buffer lacks it. All go through ReadFrom, which also
 * sets where Next goes on. Spans and pointers handed out hold only until the next read.
 */
#include "userdb/stretches.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "userdb/index_gap.h"

FileExtent MeasureFiles(UserDatabase& db) {
  FileExtent extent;
  extent.dat_length = db.dat.Length();
  extent.idx_length = db.idx.Length();
  if (extent.dat_length < 0) {
    extent.failure = FailedAt(kDatName, 1, ChangeFault::kReadFailed);
  } else if (extent.idx_length < 0) {
    extent.failure = FailedAt(kIdxName, 1, ChangeFault::kReadFailed);
  } else {
    // Taking the minimum in 64 bits before the cast keeps an oversized file from overflowing the
    // int.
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

std::span<uint8_t> RecordStretch::Entry(int n) {
  return std::span(index).subspan(static_cast<size_t>(n - first) * kIndexRecordSize,
                                  kIndexRecordSize);
}

bool RecordStretch::Deleted(int n) const {
  if (!HasEntry(n)) return false;
  const std::span<const uint8_t> entry = Entry(n);
  const char* handle = reinterpret_cast<const char*>(entry.data() + im::handle.offset);
  return IsDeletedHandle(std::string_view(handle, im::handle.width));
}

StretchReader::StretchReader(UserDatabase& db, StretchFiles files, int bytes, int first, int last)
    : db_(db),
      files_(files),
      per_stretch_(std::max(
          1, bytes / (files == StretchFiles::kEntries ? kIndexRecordSize : kUserRecordSize))),
      next_(first),
      last_(last) {
  // No extent was measured, so HasEntry holds for each record and ReadFrom asks for the full count
  // of entries.
  stretch_.entries = std::numeric_limits<int64_t>::max();
}

StretchReader::StretchReader(UserDatabase& db, const FileExtent& extent, int first, int last)
    : StretchReader(db, StretchFiles::kBoth, kReadOnlyStretchBytes, first, last) {
  stretch_.entries = extent.entries;
}

bool StretchReader::Next() {
  // A failure kept here ends the pass for good; one met by User or Entry shows only as their
  // nullptr.
  if (next_ > last_ || !failure_.ok()) return false;
  failure_ = ReadFrom(next_);
  return failure_.ok();
}

WriteStatus StretchReader::ReadFrom(int first) {
  RecordStretch& s = stretch_;
  s.first = first;
  s.count = std::min(per_stretch_, last_ - first + 1);
  s.users_got = 0;
  s.entries_got = 0;
  if (files_ != StretchFiles::kEntries) {
    s.users.resize(static_cast<size_t>(s.count) * kUserRecordSize);
    if (!db_.dat.ReadAt(UserOffset(first), s.users, &s.users_got).ok()) {
      // An empty stretch makes Holds false, so the next User or Entry call reads again instead of
      // serving a half-filled buffer.
      s.count = 0;
      return FailedAt(kDatName, first, ChangeFault::kReadFailed);
    }
  }
  if (files_ != StretchFiles::kUsers) {
    // Entries past those the pass counts are not read: a short index's read as zeros.
    s.index.resize(static_cast<size_t>(s.count) * kIndexRecordSize);
    // With 10 entries, first 8 and count 5, have is 10 - 8 + 1 = 3; the clamp gives 0 once first
    // lies past the last entry.
    const int64_t have = std::clamp<int64_t>(s.entries - first + 1, 0, s.count);
    const std::span<uint8_t> entries(s.index.data(), static_cast<size_t>(have) * kIndexRecordSize);
    if (!db_.idx.ReadAt(IndexOffset(first), entries, &s.entries_got).ok()) {
      s.count = 0;
      return FailedAt(kIdxName, first, ChangeFault::kReadFailed);
    }
    // The buffer is reused, so without this the places past those entries could show an earlier
    // stretch's bytes.
    std::fill(s.index.begin() + static_cast<std::ptrdiff_t>(entries.size()), s.index.end(), 0);
  }
  next_ = first + s.count;
  return {};
}

WriteStatus StretchReader::ReReadForChange(int first) {
  // Checked before reading, so a refusal leaves the buffered stretch as it was.
  if (WriteStatus moved = CheckFilesStillNamed(db_, first); !moved.ok()) return moved;
  return ReadFrom(first);
}

bool StretchReader::IndexEnd(int64_t* end) const {
  *end = stretch_.IndexEnd();
  // With no entry of the stretch there, the index may end well before it.
  return stretch_.entries_got > 0 || ShortIndexEnd(db_, stretch_.first, 0, end);
}

// REQUIRES: n <= last_, and a reader made to read the user file; otherwise its buffer is never
// filled.
const uint8_t* StretchReader::User(int n) {
  if (!Holds(n) && !ReadFrom(n).ok()) return nullptr;
  return stretch_.users.data() + static_cast<size_t>(n - stretch_.first) * kUserRecordSize;
}

const uint8_t* StretchReader::Entry(int n) {
  if (!Holds(n) && !ReadFrom(n).ok()) return nullptr;
  return stretch_.index.data() + static_cast<size_t>(n - stretch_.first) * kIndexRecordSize;
}
