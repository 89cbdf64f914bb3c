#pragma once
// Batch mode: a request read from the command line, checked into a plan, then run.

#include <string>
#include <string_view>
#include <vector>

#include "batch/plan.h"
#include "batch/request.h"
#include "board/log.h"
#include "board/networks.h"
#include "terminal/console.h"
#include "userdb/userfile.h"

// Runs the plan on db and shows its result from row 10; returns the exit status (0
// applied, 1 failed). A log line that could not be written before is reported after
// the result.
int RunBatchRequest(const BatchPlan& plan, UserDatabase& db, const NetworkTable& networks,
                    Console& console, const BoardLog& log);

// A refusal of a request as batch shows one: the message from row 10, `misplaced`
// under it when not empty, then the syntax summary. Returns 1.
int RefuseRequest(Console& console, const BoardLog& log, const std::vector<MessagePart>& message,
                  std::string_view misplaced);
// The lines of a run's result from row 10, on standard error when !ok. Returns the
// exit status: 0 when ok, else 1.
int ShowRequestResult(Console& console, const BoardLog& log, bool ok,
                      const std::vector<std::vector<MessagePart>>& lines);

// The command line as it may be logged and shown: cut at its first CR or LF (a log
// line is one line; the request itself is refused), every control byte as ".", and
// when the field token reads as 6 (the password) everything after its number as
// "********", except the delimiters right after a token that is only the number
// and a third token that is one of the actions.
std::string SafeCommandLine(std::string_view commandline);
