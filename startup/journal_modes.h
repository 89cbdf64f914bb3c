#pragma once
// The runs that work on the journal itself: --recover, --history and --undo.
// Their lines go to `out` as a stream; a failure is one line on `err`.

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/output_channel.h"

// What --recover did, a line each, or "Nothing to recover."; status 0, 1 on failure.
// *recovered is set once something was finished or undone, before its lines are written.
int RunRecoverMode(OutputChannel& out, OutputChannel& err, bool* recovered);
// The runs the journal holds, newest first, a line each; status 0, 1 on failure.
// Reads only, as --list does: a change a crash left unfinished is said on `err`.
int RunHistoryMode(OutputChannel& out, OutputChannel& err);
// Undoes run `id`, or the newest run that is not an undo and not undone; with
// dry_run reads only and shows what would be put back. shown: the command line as
// logged. Status 0 (also when records are left), 1 on a refusal or failure.
int RunUndoMode(std::optional<uint64_t> id, bool dry_run, std::string_view shown,
                OutputChannel& out, OutputChannel& err);
