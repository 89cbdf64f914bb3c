#pragma once
// The journal read back as runs: which of their changes are finished, which are
// open, and what a run is now (done, undone, put back after a crash).

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "userdb/journal.h"

// A change or group record of a run, by where it lies in the journal.
struct JournalUnit {
  int64_t offset = 0;
  uint32_t seq = 0;
  JournalType type = JournalType::kChange;
  int records = 0;  // the records its fields lie in
};

struct JournalRun {
  uint64_t id = 0;
  JournalRecord begin;  // its kBegin record (type kBegin even when torn away)
  std::vector<JournalUnit> units;
  std::set<uint32_t> closed;  // changes done, undone, or finished by a recovery
  std::set<uint32_t> failed;  // of those, the changes whose failed write was put back
  bool done = false;          // the run's own end: done or ended
  bool ended = false;         // that end is "ended": it stopped part-way
  bool put_back = false;      // undone as a whole by a recovery
  int records = 0;            // records changed (an ALL: those it wrote, as its end says)
  // records is only what its groups planned: it stopped in a crash, and the journal
  // does not say how far it got (not yet recovered, or put back by an older drav2).
  bool records_at_most = false;
  // A single change that is neither done, nor undone, nor finished by a recovery.
  bool OpenChange(const JournalUnit& unit) const {
    return unit.type == JournalType::kChange && closed.count(unit.seq) == 0;
  }
  // A run of groups (ALL, an undo) with no end: it stopped in a crash.
  bool OpenGroups() const;
  bool Pending() const;
};

// What ReadRuns finds of each run. kPending leaves out the records each run changed
// (records and each unit's records stay 0): a start, recovery and the read-only modes
// only ask what is pending, and counting every field's record costs them more than
// reading the journal does.
enum class RunDetail { kWhole, kPending };
// Every run in the journal, oldest first. -1 in *end on a failed read, else where
// the whole records end.
std::vector<JournalRun> ReadRuns(Journal& journal, int64_t* end = nullptr,
                                 RunDetail detail = RunDetail::kWhole);
bool AnyPending(const std::vector<JournalRun>& runs);
