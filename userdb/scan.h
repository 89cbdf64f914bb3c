#pragma once
// Reads the records of a long scan in blocks: each record is still read from the
// file during the scan, once, but one system call brings many of them.

#include <cstdint>
#include <vector>

#include "base/files.h"
#include "userdb/change_status.h"

// Where a scan stopped: the record it was looking for (0 when none), or, when
// !status.ok(), the read that failed (kReadFailed with its file and record).
struct [[nodiscard]] ScanResult {
  int found = 0;
  WriteStatus status;
};

class BlockReader {
 public:
  // Records up to `last` (1-based) of `file`, each record_size bytes.
  BlockReader(RecordFile& file, int record_size, int last);

  // REQUIRES: 1 <= n <= last, n not below a number asked before. The bytes
  // (zeros past the end of the file) stay valid until the next call; nullptr when
  // the read that was to bring record n failed.
  const uint8_t* Record(int n);

 private:
  RecordFile& file_;
  int size_;
  int last_;
  int per_block_;
  int block_first_ = 0;  // record number of buffer_[0]; 0 before the first read
  int block_count_ = 0;
  std::vector<uint8_t> buffer_;
};
