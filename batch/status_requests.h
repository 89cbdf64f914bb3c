#pragma once
// --delete, --undelete and --fix-index: the whole-record requests of batch mode.
// The request after --delete or --undelete is a record number or ALL alone.

#include <cstdint>
#include <string_view>
#include <variant>

#include "base/status.h"
#include "batch/preview.h"
#include "batch/request.h"
#include "batch/selection.h"
#include "board/log.h"
#include "terminal/console.h"
#include "userdb/userfile.h"
#include "userdb/where.h"

// What --delete and --undelete do: D's change, or U's with the rights from MAIN.CFG.
struct StatusRequest {
  bool undelete = false;
  int16_t security = 0;  // --undelete: the defaults of MAIN.CFG
  int16_t timeperday = 0;
};

// The request's change and the records it makes it in.
struct StatusPlan {
  StatusRequest change;
  RecordSelection selection;
};

// The request after --delete or --undelete checked against count records: the record,
// or with ALL every record (those `where` matches, when given); the refusal's message
// when it names anything else.
std::variant<StatusPlan, Message> PlanStatusRequest(const BatchRequest& req, int count,
                                                    const StatusRequest& change,
                                                    const Where* where = nullptr);

// Applies the plan: deleting a deleted user or undeleting an active one changes
// nothing and is counted. Exit status: 0 done, 1 failed.
int RunStatusRequest(const StatusPlan& plan, UserDatabase& db, Console& console,
                     const BoardLog& log);

// --dry-run in front: a line per record that would change, "Record N, NAME: active ->
// deleted", and the count line, to `line`; writes nothing to the files or the log.
// A failure: "Read from USERFILE.IDX failed at record 12".
Status PreviewStatusRequest(const StatusPlan& plan, UserDatabase& db, const PreviewSink& line);

// --fix-index: mends the index and shows "K index entries mended, A added, L left as
// they are." under a line for each entry left. Exit status: 0 done, 1 failed.
int RunFixIndexRequest(Console& console, UserDatabase& db, const BoardLog& log);

// The entry's members that differ, a line each: "Record N, index name: "OLD" -> "NEW"",
// the record number and the handle likewise.
void MendLines(int n, const IndexRecord& was, const IndexRecord& now, const PreviewSink& line);

// --dry-run --fix-index: each entry that would be mended, member by member
// ("Record N, index name: "OLD" -> "NEW""), added or left, then the count line, to `line`.
Status PreviewFixIndex(UserDatabase& db, const PreviewSink& line);
