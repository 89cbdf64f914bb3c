#pragma once
// The read-only passes over both files (--list, --check, --dry-run) read them a
// stretch at a time: up to 256 KiB of user records, and their index entries in
// one read of the index.

#include <cstdint>
#include <span>
#include <vector>

#include "userdb/change_status.h"
#include "userdb/userfile.h"

// What the two files hold, as the passes count it.
struct FileExtent {
  int64_t dat_length = 0;
  int64_t idx_length = 0;
  int records = 0;      // whole records of USERFILE.DAT: a partial last one is not a user
  int64_t entries = 0;  // whole entries of USERFILE.IDX
  WriteStatus failure;  // kReadFailed when a length could not be read
};
FileExtent MeasureFiles(UserDatabase& db);

// Records first .. first + count - 1 with their entries as one read of each file
// brought them; an entry past the end of a short index reads as zeros.
struct RecordStretch {
  int first = 0;
  int count = 0;
  int64_t entries = 0;  // entries in the file: record n has one when n <= entries
  std::vector<uint8_t> users;
  std::vector<uint8_t> index;

  std::span<const uint8_t> User(int n) const;
  std::span<const uint8_t> Entry(int n) const;
  bool HasEntry(int n) const { return n <= entries; }
  // Its entry's handle is the deleted marker; a record without an entry is active.
  bool Deleted(int n) const;
};

class StretchReader {
 public:
  // REQUIRES: 1 <= first, last <= extent.records.
  StretchReader(UserDatabase& db, const FileExtent& extent, int first, int last);

  // The next stretch; false at the end, or when a read failed (failure() names it).
  bool Next();
  const RecordStretch& stretch() const { return stretch_; }
  const WriteStatus& failure() const { return failure_; }

 private:
  UserDatabase& db_;
  int next_;
  int last_;
  RecordStretch stretch_;
  WriteStatus failure_;
};
