#include "report/listing.h"

#include <algorithm>

#include "platform/output_stretch.h"
#include "report/cells.h"
#include "userdb/stretches.h"

ListResult ListRecords(UserDatabase& db, const NetworkTable& networks, const ListRequest& request,
                       std::FILE* out) {
  const FileExtent extent = MeasureFiles(db);
  if (!extent.failure.ok()) return {false, FailureText(extent.failure)};

  ListWriter writer(request.format, request.columns);
  std::string buffer;
  writer.AppendHeader(buffer);
  const ListResult write_failed{false, "Write to standard output failed"};
  StretchReader reader(db, extent, 1, extent.records);
  UserRecord user;
  while (reader.Next()) {
    const RecordStretch& stretch = reader.stretch();
    for (int n = stretch.first; n < stretch.first + stretch.count; ++n) {
      const bool deleted = stretch.Deleted(n);
      const std::span<const uint8_t> bytes = stretch.User(n);
      if (!request.where.Matches(bytes, deleted)) continue;
      std::copy(bytes.begin(), bytes.end(), user.bytes.begin());
      writer.AppendRow(n, user, deleted, networks, buffer);
      if (buffer.size() >= kOutputStretch && !WriteOutAndClear(buffer, out)) return write_failed;
    }
  }
  if (!reader.failure().ok()) return {false, FailureText(reader.failure())};
  if (!WriteOutAndClear(buffer, out) || std::fflush(out) != 0) return write_failed;
  return {};
}
