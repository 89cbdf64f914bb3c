#pragma once
// --list, --check, --stats and --dry-run: the board opened read-only, no progress and no
// log line; their lines go straight to `out` as a stream, failures as one line to
// `err`. A failed write of `out` stops a listing early and is told at the run's
// end (SettleOutput), which also sets the status.

#include <string_view>

#include "base/output_channel.h"
#include "batch/request.h"
#include "startup/run_request.h"
#include "terminal/console.h"
#include "userdb/where.h"

// Exit status: 0, or 1 after a failure.
int RunListMode(const ListRequest& request, OutputChannel& out, OutputChannel& err);
// Exit status: 0, or 1 after a failure.
int RunStatsMode(const StatsRequest& request, OutputChannel& out, OutputChannel& err);
// Exit status: 0 when nothing was found, 3 when something was, 1 after a failure.
// format: rows of findings in that form, else lines and the summary.
int RunCheckMode(std::optional<ListFormat> format, OutputChannel& out, OutputChannel& err);
// A batch request previewed: a refusal shows on the console, under the banner and
// "Command Line: " + shown, as batch shows it, with `misplaced` under it when not
// empty. Exit status: 0, or 1 after a refusal or a failure.
int RunPreviewMode(Console& console, const BatchRequest& req, std::string_view shown,
                   const Where* where, OutputChannel& out, OutputChannel& err,
                   std::string_view misplaced = {});
// --dry-run --delete N|ALL, --dry-run --undelete: what would change, as
// RunPreviewMode shows a batch request's. Exit status: 0, or 1 after a refusal or a failure.
int RunStatusPreviewMode(Console& console, const BatchRequest& req, std::string_view shown,
                         bool undelete, const Where* where, OutputChannel& out, OutputChannel& err,
                         std::string_view misplaced = {});
// --dry-run --fix-index. Exit status: 0, or 1 after a failure.
int RunFixIndexPreviewMode(OutputChannel& out, OutputChannel& err);
