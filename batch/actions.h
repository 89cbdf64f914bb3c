#pragma once
// The batch actions: one validated request applied to one record or to all of them.

#include "batch/request.h"
#include "board/networks.h"
#include "userdb/records.h"
#include "userdb/userfile.h"
#include "userdb/where.h"

// The change the request makes to one record and its index entry.
void ApplyAction(const BatchRequest& req, const ActionValues& values, UserRecord& user,
                 IndexRecord& entry);

// The outcome of a run: the line to show, and whether everything was applied.
struct BatchResult {
  bool ok = false;
  Message line;
};

// Sets firstuser and lastuser, then changes the one record through ChangeUser, or
// with ALL every record through ChangeUserRange, skipping those whose index entry
// is deleted.
// With ALL and a selection, only the active records it matches are changed.
BatchResult RunBatchAction(UserDatabase& db, const NetworkTable& networks, BatchRequest& req,
                           const ActionValues& values, const Where* where = nullptr);
