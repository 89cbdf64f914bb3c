#pragma once
// The request checked into a plan: what it changes and in which records. A plan is
// made once, before any record is touched; the run and its --dry-run only read it.

#include <variant>

#include "batch/request.h"
#include "batch/selection.h"
#include "userdb/where.h"

// The change a request makes to each record it chooses.
struct BatchChange {
  int field = 0;
  BatchAction verb = BatchAction::kNone;
  ActionValues values;
};

struct BatchPlan {
  BatchChange change;
  RecordSelection selection;
};

// The request checked against count records: the five codes, then its values. With
// ALL, every active record is chosen (those `where` matches, when given). The
// refusal's message when a check fails.
std::variant<BatchPlan, Message> PlanBatchRequest(const BatchRequest& req, int count,
                                                  const Where* where = nullptr);
