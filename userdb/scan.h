#pragma once
// What a scan of the files (find, verify) found: each reads them a stretch at a time
// (userdb/stretches.h).

#include "userdb/change_status.h"

// Where a scan stopped: the record it was looking for (0 when none), or, when
// !status.ok(), the read that failed (kReadFailed with its file and record).
struct [[nodiscard]] ScanResult {
  int found = 0;
  WriteStatus status;
};
