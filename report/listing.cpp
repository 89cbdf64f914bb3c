/*
 * Streams the matching records to the channel: the files are measured, the header is written, and
 * each stretch read is filtered into rows that gather in one buffer, written out and emptied once
 * it holds kOutputStretch bytes.
 */
#include "report/listing.h"

#include "report/cells.h"
#include "userdb/stretches.h"

Status ListRecords(UserDatabase& db, const NetworkTable& networks, const ListRequest& request,
                   OutputChannel& out) {
  const FileExtent extent = MeasureFiles(db);
  if (!extent.failure.ok()) return Status::Failure(FailureText(extent.failure));

  ListWriter writer(request.format, request.columns);
  std::string header;
  writer.AppendHeader(header);
  out.Write(header);
  // Rows go out a stretch at a time, straight from where they were written.
  ListText rows;
  StretchReader reader(db, extent, 1, extent.records);
  while (!out.Failed() && reader.Next()) {
    const RecordStretch& stretch = reader.stretch();
    for (int n = stretch.first; n < stretch.first + stretch.count; ++n) {
      const bool deleted = stretch.Deleted(n);
      const std::span<const uint8_t> bytes = stretch.User(n);
      if (!request.where.Matches(n, bytes, deleted)) continue;
      writer.AppendRow(n, bytes, deleted, networks, rows);
      if (rows.size() >= kOutputStretch) {
        out.Write(rows.view());
        rows.clear();
      }
    }
  }
  // The last rows go out before the reader's failure is looked at, so what was gathered ahead of a
  // failed read is still listed.
  out.Write(rows.view());
  if (!reader.failure().ok()) return Status::Failure(FailureText(reader.failure()));
  return {};
}
