#pragma once
// --dry-run: what a validated request would change, worked out on the records as
// they are read and written nowhere.

#include <functional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "batch/request.h"
#include "board/networks.h"
#include "userdb/userfile.h"
#include "userdb/where.h"

// Gives `line` "Record N, " + label + " " + old + " -> " + new for each record that
// would change, in record order, then the count line. With ALL, deleted users are
// skipped and, when `where` is given, the records it does not match. Reads in
// stretches; opens nothing for writing. REQUIRES: req passed every check.
// A failure: "Read from USERFILE.DAT failed at record 12".
Status PreviewBatchAction(UserDatabase& db, const NetworkTable& networks, const BatchRequest& req,
                          const ActionValues& values, const Where* where,
                          const std::function<void(std::string_view)>& line);
