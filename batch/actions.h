#pragma once
// The batch actions: one validated request applied to one record or to all of them.

#include <vector>

#include "batch/request.h"
#include "board/networks.h"
#include "userdb/records.h"
#include "userdb/userfile.h"
#include "userdb/where.h"

// The change the request makes to one record and its index entry.
void ApplyAction(const BatchRequest& req, const ActionValues& values, UserRecord& user,
                 IndexRecord& entry);

// The outcome of a run: the lines to show, in order, and whether everything was applied.
struct [[nodiscard]] BatchResult {
  bool ok = false;
  std::vector<Message> lines;
};

// Sets firstuser and lastuser, then changes the one record through ChangeUser, or
// with ALL every record through ChangeUserRange, skipping those whose index entry
// is deleted.
// With ALL and a selection, only the active records it matches are changed.
// An ending signal that comes meanwhile ends the program once the change (or ALL's
// stretch) is done and synced; with ALL, after "Stopped by signal after K records
// were written." on standard error. When the run failed too, the signal is taken and
// the result tells the failure and then the stop (a failed final sync after it).
BatchResult RunBatchAction(UserDatabase& db, const NetworkTable& networks, BatchRequest& req,
                           const ActionValues& values, const Where* where = nullptr);
