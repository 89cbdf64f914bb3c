#pragma once
// --dry-run: what a validated request would change, worked out on the records as
// they are read and written nowhere.

#include <functional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "batch/plan.h"
#include "board/networks.h"
#include "userdb/userfile.h"

// What a preview hands each of its lines to, the board's bytes as they are.
using PreviewSink = std::function<void(std::string_view)>;

// Gives `line` "Record N, " + label + " " + old + " -> " + new for each record that
// would change, in record order, then the count line; the records are those the
// plan's selection chooses, as the run chooses them. Reads in stretches; opens
// nothing for writing. A failure: "Read from USERFILE.DAT failed at record 12".
Status PreviewBatchRequest(const BatchPlan& plan, UserDatabase& db, const NetworkTable& networks,
                           const PreviewSink& line);
