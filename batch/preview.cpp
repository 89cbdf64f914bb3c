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
std::optional<std::string> Preview(const BatchChange& change, const NetworkTable& networks, int n,
                                   const UserRecord& user, const IndexRecord& entry) {
  UserRecord changed_user = user;
  IndexRecord changed_entry = entry;
  ApplyAction(change, changed_user, changed_entry);
  if (changed_user == user && changed_entry == entry) return std::nullopt;
  return ChangeLineText(n, change.field, ShownValue(user, change.field, networks),
                        ShownValue(changed_user, change.field, networks));
}

}  // namespace

Status PreviewBatchRequest(const BatchPlan& plan, UserDatabase& db, const NetworkTable& networks,
                           const PreviewSink& line) {
  const RecordSelection& selection = plan.selection;
  const FileExtent extent = MeasureFiles(db);
  if (!extent.failure.ok()) return Status::Failure(FailureText(extent.failure));
  const int first = selection.first;
  const int last = selection.LastWhole(extent.records);
  if (last > extent.records)
    return Status::Failure(FailureText(FailedAt(kDatName, last, ChangeFault::kPastTheEnd)));

  AllCounts counts;
  if (selection.where) counts.unmatched = 0;
  UserRecord user;
  IndexRecord entry;
  StretchReader reader(db, extent, first, last);
  while (reader.Next()) {
    const RecordStretch& stretch = reader.stretch();
    for (int n = stretch.first; n < stretch.first + stretch.count; ++n) {
      const std::span<const uint8_t> bytes = stretch.User(n);
      const Choice choice = selection.Choose(n, bytes, stretch.Deleted(n));
      if (choice == Choice::kDeleted) {
        ++counts.skipped;
        continue;
      }
      if (choice == Choice::kUnmatched) {
        ++*counts.unmatched;
        continue;
      }
      std::copy(bytes.begin(), bytes.end(), user.bytes.begin());
      const std::span<const uint8_t> entry_bytes = stretch.Entry(n);
      std::copy(entry_bytes.begin(), entry_bytes.end(), entry.bytes.begin());
      if (std::optional<std::string> text = Preview(plan.change, networks, n, user, entry)) {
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
