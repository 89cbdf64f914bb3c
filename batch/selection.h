#pragma once
// Which records a request changes, and the one test each of them passes: a run and
// its --dry-run ask the same question, so the preview cannot drift from the run.

#include <cstdint>
#include <span>

#include "userdb/where.h"

// What the selection makes of a record in its range.
enum class Choice {
  kChosen,
  kDeleted,    // a deleted user, which the selection skips
  kUnmatched,  // one that --where does not match
};

// Whether a deleted user can be among the chosen.
enum class DeletedUsers { kSkipped, kIncluded };

struct RecordSelection {
  int first = 0;  // one record: first == last
  int last = 0;
  bool all = false;  // ALL: records 1 to the count
  DeletedUsers deleted = DeletedUsers::kIncluded;
  const Where* where = nullptr;  // when given, only the records it matches

  // Record n of the range, its user record and whether its entry is deleted.
  Choice Choose(int n, std::span<const uint8_t> user, bool deleted_entry) const;
  // The last record a pass over `records` whole records reads: with ALL a partial
  // last record (which the count may include) is not a user.
  int LastWhole(int records) const;
};

RecordSelection OneRecord(int n);
// REQUIRES: where, when given, lives as long as the selection.
RecordSelection AllRecords(int count, DeletedUsers deleted, const Where* where);
