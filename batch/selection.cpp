/*
 * Builds the record range a request covers and sorts a record in it into chosen, deleted or
 * unmatched.
 */
#include "batch/selection.h"

#include <algorithm>

Choice RecordSelection::Choose(int n, std::span<const uint8_t> user, bool deleted_entry) const {
  // This test comes first, so a skipped deleted user is reported as deleted even when where would
  // not match it.
  if (deleted_entry && deleted == DeletedUsers::kSkipped) return Choice::kDeleted;
  if (where && !where->Matches(n, user, deleted_entry)) return Choice::kUnmatched;
  return Choice::kChosen;
}

int RecordSelection::LastWhole(int records) const {
  return all ? std::min(last, records) : last;
}

RecordSelection OneRecord(int n) {
  return {n, n, false, DeletedUsers::kIncluded, nullptr};
}

RecordSelection AllRecords(int count, DeletedUsers deleted, const Where* where) {
  return {1, count, true, deleted, where};
}
