#pragma once
// The batch actions: one validated request applied to one record or to all of them.

#include <vector>

#include "batch/plan.h"
#include "board/networks.h"
#include "userdb/records.h"
#include "userdb/userfile.h"

// The change made to one record and its index entry.
void ApplyAction(const BatchChange& change, UserRecord& user, IndexRecord& entry);

// The outcome of a run: the lines to show, in order, and whether everything was applied.
struct [[nodiscard]] BatchResult {
  bool ok = false;
  std::vector<Message> lines;
};

// Changes the one record through ChangeUser, or with ALL every record the selection
// chooses through ChangeUserRange.
// An ending signal that comes meanwhile ends the program once the change (or ALL's
// stretch) is done and synced; with ALL, after "Stopped by signal after K records
// were written." on standard error. When the run failed too, the signal is taken and
// the result tells the failure and then the stop (a failed final sync after it).
BatchResult RunBatchAction(UserDatabase& db, const NetworkTable& networks, const BatchPlan& plan);
