#pragma once
// How an ALL run that did not do every record ends, for a field's change and for
// --delete and --undelete ALL alike: what failed, how far it got, and whether the
// next start undoes it.

#include <string>
#include <string_view>
#include <vector>

#include "batch/request.h"
#include "userdb/change_range.h"

// "Stopped by signal after K records were written."
std::string StopText(int written);

// Added to the failure when the run's end could not be journaled.
inline constexpr std::string_view kNextStartUndoes = " The next start will undo this run.";

// What failed and how many records were written before it; with records written
// before a journal failure, "nothing was changed" would not hold, so it is not said.
std::string FailureLineText(const WriteStatus& status, int written);

// REQUIRES: the run failed or stopped (!result.status.ok() || result.stopped).
// Stopped by a signal alone: the stop line goes to standard error now, since the
// signal ends the program as the hold is lifted, and there are no lines. Otherwise
// the pending signal is taken and the lines tell the failure, then the stop, in the
// order they came (a failed final sync after the stop). When the run's end could not
// be journaled (a failure then, at the latest), the first line adds "The next start
// will undo this run.".
std::vector<Message> UnfinishedRunLines(const RangeResult& result);
