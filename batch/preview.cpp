#include "batch/preview.h"

#include <algorithm>
#include <optional>

#include "batch/actions.h"
#include "batch/result_text.h"
#include "batch/shown_value.h"
#include "userdb/fields.h"
#include "userdb/stretches.h"

namespace {

// The request applied to copies of record n; the record's line when it would change.
std::optional<std::string> Preview(const BatchRequest& req, const ActionValues& values,
                                   const NetworkTable& networks, int n, const UserRecord& user,
                                   const IndexRecord& entry) {
  UserRecord changed_user = user;
  IndexRecord changed_entry = entry;
  ApplyAction(req, values, changed_user, changed_entry);
  if (changed_user == user && changed_entry == entry) return std::nullopt;
  return "Record " + std::to_string(n) + ", " + std::string(Field(req.field).label) + " " +
         ShownValue(user, req.field, networks) + " -> " +
         ShownValue(changed_user, req.field, networks);
}

}  // namespace

Status PreviewBatchAction(UserDatabase& db, const NetworkTable& networks, const BatchRequest& req,
                          const ActionValues& values, const Where* where,
                          const std::function<void(std::string_view)>& line) {
  const FileExtent extent = MeasureFiles(db);
  if (!extent.failure.ok()) return Status::Failure(FailureText(extent.failure));
  // As the run does: a partial last record is not a user.
  const int first = req.allusers ? 1 : req.user;
  const int last = req.allusers ? extent.records : req.user;
  if (last > extent.records)
    return Status::Failure(FailureText(FailedAt(kDatName, last, ChangeFault::kPastTheEnd)));

  AllCounts counts;
  if (where) counts.unmatched = 0;
  UserRecord user;
  IndexRecord entry;
  StretchReader reader(db, extent, first, last);
  while (reader.Next()) {
    const RecordStretch& stretch = reader.stretch();
    for (int n = stretch.first; n < stretch.first + stretch.count; ++n) {
      if (req.allusers && stretch.Deleted(n)) {
        ++counts.skipped;
        continue;
      }
      const std::span<const uint8_t> bytes = stretch.User(n);
      if (where && !where->Matches(n, bytes, false)) {
        ++*counts.unmatched;
        continue;
      }
      std::copy(bytes.begin(), bytes.end(), user.bytes.begin());
      const std::span<const uint8_t> entry_bytes = stretch.Entry(n);
      std::copy(entry_bytes.begin(), entry_bytes.end(), entry.bytes.begin());
      if (std::optional<std::string> text = Preview(req, values, networks, n, user, entry)) {
        line(*text);
        ++counts.changed;
      } else {
        ++counts.held;
      }
    }
  }
  if (!reader.failure().ok()) return Status::Failure(FailureText(reader.failure()));
  line(AllResultText(ChangeTense::kWouldChange, counts));
  return {};
}
