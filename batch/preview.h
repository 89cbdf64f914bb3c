#pragma once
// --dry-run: what a validated request would change, worked out on the records as
// they are read and written nowhere.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/status.h"
#include "batch/plan.h"
#include "batch/selection.h"
#include "board/networks.h"
#include "userdb/userfile.h"

// A record of the selection's range as a read-only pass finds it, and what the
// selection made of it.
struct SelectedRecord {
  int n;
  Choice choice;
  bool deleted;  // its entry's handle is the deleted marker
  std::span<const uint8_t> user;
  std::span<const uint8_t> entry;  // zeros past the end of a short index
};

// Each record of the selection's range in the files as they are, read in stretches
// and opened for nothing but reading. As a run's, the range ends at the last whole
// record. A failure: "Read from USERFILE.DAT failed at record 12", or for one record
// no longer wholly there "Record 5 is past the end of USERFILE.DAT".
Status ReadSelection(UserDatabase& db, const RecordSelection& selection,
                     const std::function<void(const SelectedRecord&)>& visit);

// What a preview hands each of its lines to, the board's bytes as they are.
using PreviewSink = std::function<void(std::string_view)>;

// Gives `line` "Record N, " + label + " " + old + " -> " + new for each record that
// would change, in record order, then the count line; the records are those the
// plan's selection chooses, as the run chooses them (ReadSelection).
Status PreviewBatchRequest(const BatchPlan& plan, UserDatabase& db, const NetworkTable& networks,
                           const PreviewSink& line);
