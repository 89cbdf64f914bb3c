#pragma once
// Every pass over the files reads them through one StretchReader, a stretch at a time:
// the scans and the index mend one file, the read-only passes (--list, --check,
// --dry-run) and ALL both, the rebuild the user file. Each record is still read from
// the file during the pass, once per stretch, but one system call brings many.

#include <cstdint>
#include <span>
#include <vector>

#include "userdb/change_status.h"
#include "userdb/userfile.h"

// 64 KiB of a file: the scans, the mend, the rebuild, and ALL, which reads each stretch
// afresh just before it writes it.
inline constexpr int kStretchBytes = 64 * 1024;
// Four times that for the read-only passes over both files: they only read, and a
// quarter of the system calls was worth more than the buffer's pages.
inline constexpr int kReadOnlyStretchBytes = 256 * 1024;

// What the two files hold, as the read-only passes count it.
struct FileExtent {
  int64_t dat_length = 0;
  int64_t idx_length = 0;
  int records = 0;      // whole records of USERFILE.DAT: a partial last one is not a user
  int64_t entries = 0;  // whole entries of USERFILE.IDX
  WriteStatus failure;  // kReadFailed when a length could not be read
};
FileExtent MeasureFiles(UserDatabase& db);

// Which files a pass reads of each stretch.
enum class StretchFiles { kUsers, kEntries, kBoth };

// Records first .. first + count - 1 and their entries, as one read of each file
// brought them; bytes past a file's end read as zeros.
struct RecordStretch {
  int first = 0;
  int count = 0;
  std::vector<uint8_t> users;
  std::vector<uint8_t> index;
  size_t users_got = 0;  // bytes that came from each file
  size_t entries_got = 0;
  int64_t entries = 0;  // whole entries the pass counts: record n has one when n <= entries

  std::span<const uint8_t> User(int n) const;
  std::span<const uint8_t> Entry(int n) const;
  std::span<uint8_t> Entry(int n);
  // A record not wholly in the file is no user; one cut short at the file's end is
  // a partial last record.
  bool WholeUser(int n) const { return users_got >= Through(n) * kUserRecordSize; }
  bool PartialUser(int n) const {
    return !WholeUser(n) && users_got > (Through(n) - 1) * kUserRecordSize;
  }
  // As the pass measured the index before it began (a pass that did not: every record).
  bool HasEntry(int n) const { return n <= entries; }
  // Its entry's handle is the deleted marker; a record without an entry is active.
  bool Deleted(int n) const;
  // Where the index ends as far as this stretch saw: just after the entries read.
  int64_t IndexEnd() const { return IndexOffset(first) + static_cast<int64_t>(entries_got); }

 private:
  size_t Through(int n) const { return static_cast<size_t>(n - first + 1); }
};

class StretchReader {
 public:
  // Records first .. last of the files given, `bytes` of the larger file a stretch.
  StretchReader(UserDatabase& db, StretchFiles files, int bytes, int first, int last);
  // The read-only passes over both files: REQUIRES 1 <= first, last <= extent.records.
  // The entries past the extent's count are not read, and read as zeros.
  StretchReader(UserDatabase& db, const FileExtent& extent, int first, int last);

  // The next stretch; false at the end, or when a read failed (failure() names it).
  bool Next();
  // The stretch that starts at record first, read afresh. For a change: both files are
  // first checked to be still at their names (kNotTheOpenFile, kStatFailed).
  WriteStatus ReadFrom(int first);
  WriteStatus ReReadForChange(int first);
  // Where the index ends, as far as the stretch read knows: just after its entries, or,
  // with none of them there, wherever the index ends before it. False when the index's
  // length cannot be read.
  bool IndexEnd(int64_t* end) const;
  // Record n of the file read, the stretch from n read when n is not in the one
  // read. REQUIRES: n not below a record asked before. nullptr when the read failed.
  const uint8_t* User(int n);
  const uint8_t* Entry(int n);

  RecordStretch& stretch() { return stretch_; }
  const RecordStretch& stretch() const { return stretch_; }
  const WriteStatus& failure() const { return failure_; }
  int per_stretch() const { return per_stretch_; }

 private:
  bool Holds(int n) const {
    return stretch_.count > 0 && n >= stretch_.first && n < stretch_.first + stretch_.count;
  }

  UserDatabase& db_;
  StretchFiles files_;
  int per_stretch_;
  int next_;
  int last_;
  RecordStretch stretch_;
  WriteStatus failure_;
};
