/*
 * Works out what a plan would do by reading the records and changing only copies of them.
 * ReadSelection walks the range in stretches and hands each record to a visitor with the
 * selection's choice. PreviewBatchRequest is such a visitor: it counts the choices, and Preview
 * applies the action to the chosen records and words the difference.
 */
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
  // The index entry is compared too, so a change that reaches only the index still counts as one.
  if (changed_user == user && changed_entry == entry) return std::nullopt;
  return ChangeLineText(n, change.field, ShownValue(user, change.field, networks),
                        ShownValue(changed_user, change.field, networks));
}

}  // namespace

Status ReadSelection(UserDatabase& db, const RecordSelection& selection,
                     const std::function<void(const SelectedRecord&)>& visit) {
  const FileExtent extent = MeasureFiles(db);
  if (!extent.failure.ok()) return Status::Failure(FailureText(extent.failure));
  const int last = selection.LastWhole(extent.records);
  // An unreachable record is a failure, not an empty pass: last 5 with 4 whole records stops here.
  if (last > extent.records)
    return Status::Failure(FailureText(FailedAt(kDatName, last, ChangeFault::kPastTheEnd)));
  StretchReader reader(db, extent, selection.first, last);
  while (reader.Next()) {
    const RecordStretch& stretch = reader.stretch();
    for (int n = stretch.first; n < stretch.first + stretch.count; ++n) {
      const bool deleted = stretch.Deleted(n);
      const std::span<const uint8_t> user = stretch.User(n);
      visit({n, selection.Choose(n, user, deleted), deleted, user, stretch.Entry(n)});
    }
  }
  // The loop also ends when a read fails, so this test must follow it. By then the visitor may
  // already have seen earlier records.
  if (!reader.failure().ok()) return Status::Failure(FailureText(reader.failure()));
  return {};
}

Status PreviewBatchRequest(const BatchPlan& plan, UserDatabase& db, const NetworkTable& networks,
                           const PreviewSink& line) {
  AllCounts counts;
  // Has a value only when there is a filter; the kUnmatched case below dereferences it and relies
  // on that.
  if (plan.selection.where) counts.unmatched = 0;
  UserRecord user;
  IndexRecord entry;
  Status read = ReadSelection(db, plan.selection, [&](const SelectedRecord& r) {
    switch (r.choice) {
      case Choice::kDeleted:
        ++counts.skipped;
        return;
      case Choice::kUnmatched:
        ++*counts.unmatched;
        return;
      case Choice::kChosen:
        break;
    }
    std::copy(r.user.begin(), r.user.end(), user.bytes.begin());
    std::copy(r.entry.begin(), r.entry.end(), entry.bytes.begin());
    if (std::optional<std::string> text = Preview(plan.change, networks, r.n, user, entry)) {
      line(*text);
      ++counts.changed;
    } else {
      ++counts.held;
    }
  });
  // A failed read gives no count line, though lines for earlier records may already have been
  // handed on.
  if (!read.ok()) return read;
  line(AllResultText(ChangeTense::kWouldChange, counts));
  return {};
}
