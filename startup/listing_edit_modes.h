#pragma once
// --apply=FILE --base=FILE and --edit: many users changed at once through a
// listing. --apply reads and checks the change set before the board is opened for
// writing; --edit opens it first, so a crash's unfinished change is made whole before
// the listing is made. Any refusal writes nothing. Applied as one run of the journal, logged
// as one line: "Command Line: --apply=... --base=...  K records changed".

#include <string_view>

#include "startup/program.h"
#include "startup/run_request.h"

// Exit status: 0 when applied (or, with --dry-run, shown), 1 after a refusal or a
// failure. *applied is set once the edits were applied.
int RunApplyMode(const RunRequest& run, std::string_view shown, const Surroundings& env,
                 bool* applied);

// The listing written to a private file under $TMPDIR (and its base beside it), the
// editor run on it, the change set shown, then "Apply K changes to U users? (y/N)".
// Without a terminal: "drav2: --edit needs a terminal; use --apply.", status 1.
int RunEditMode(const RunRequest& run, std::string_view shown, const Surroundings& env,
                bool* applied);
