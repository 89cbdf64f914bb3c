#pragma once
// --list: every whole record of USERFILE.DAT that the selection matches, one
// line each, in record order, streamed as it is read.

#include <string>
#include <vector>

#include "base/output_channel.h"
#include "base/status.h"
#include "board/networks.h"
#include "report/columns.h"
#include "report/formats.h"
#include "userdb/userfile.h"
#include "userdb/where.h"

struct ListRequest {
  ListFormat format = ListFormat::kTsv;
  std::vector<Column> columns;
  Where where;
};

// Reads both files in stretches; memory stays at a stretch and a stretch of
// output whatever the files' size. Stops early once a write to out failed,
// which the channel keeps for the run's end to tell. REQUIRES: db.idx and db.dat open.
// A failure is a read's: "Read from USERFILE.DAT failed at record 12".
Status ListRecords(UserDatabase& db, const NetworkTable& networks, const ListRequest& request,
                   OutputChannel& out);
