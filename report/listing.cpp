#include "report/listing.h"

#include <algorithm>

#include "report/cells.h"
#include "userdb/stretches.h"

Status ListRecords(UserDatabase& db, const NetworkTable& networks, const ListRequest& request,
                   OutputChannel& out) {
  const FileExtent extent = MeasureFiles(db);
  if (!extent.failure.ok()) return Status::Failure(FailureText(extent.failure));

  ListWriter writer(request.format, request.columns);
  std::string line;
  writer.AppendHeader(line);
  out.Write(line);
  StretchReader reader(db, extent, 1, extent.records);
  UserRecord user;
  while (!out.Failed() && reader.Next()) {
    const RecordStretch& stretch = reader.stretch();
    for (int n = stretch.first; n < stretch.first + stretch.count; ++n) {
      const bool deleted = stretch.Deleted(n);
      const std::span<const uint8_t> bytes = stretch.User(n);
      if (!request.where.Matches(n, bytes, deleted)) continue;
      std::copy(bytes.begin(), bytes.end(), user.bytes.begin());
      line.clear();
      writer.AppendRow(n, user, deleted, networks, line);
      out.Write(line);
    }
  }
  if (!reader.failure().ok()) return Status::Failure(FailureText(reader.failure()));
  return {};
}
