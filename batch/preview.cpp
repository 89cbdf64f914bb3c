#include "batch/preview.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "batch/actions.h"
#include "batch/result_text.h"
#include "batch/shown_value.h"
#include "userdb/fields.h"
#include "userdb/scan.h"

namespace {

PreviewResult ReadFailed(std::string_view file, int n) {
  return {false, FailureText(FailedAt(file, n, ChangeFault::kReadFailed))};
}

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

PreviewResult PreviewBatchAction(UserDatabase& db, const NetworkTable& networks,
                                 const BatchRequest& req, const ActionValues& values,
                                 const Where* where,
                                 const std::function<void(std::string_view)>& line) {
  const int64_t dat_length = db.dat.Length();
  const int64_t idx_length = db.idx.Length();
  if (dat_length < 0) return ReadFailed(kDatName, 1);
  if (idx_length < 0) return ReadFailed(kIdxName, 1);
  // As the run does: a partial last record is not a user.
  const int whole = static_cast<int>(std::min<int64_t>(dat_length / kUserRecordSize, kMaxRecords));
  const int first = req.allusers ? 1 : req.user;
  const int last = req.allusers ? whole : req.user;
  if (last > whole) return {false, FailureText(FailedAt(kDatName, last, ChangeFault::kPastTheEnd))};
  const int entries = static_cast<int>(std::min<int64_t>(idx_length / kIndexRecordSize, last));

  BlockReader users(db.dat, kUserRecordSize, std::max(last, 1));
  BlockReader index(db.idx, kIndexRecordSize, std::max(entries, 1));
  int changed = 0, skipped = 0, unmatched = 0;
  UserRecord user;
  IndexRecord entry;
  for (int n = first; n <= last; ++n) {
    const uint8_t* user_bytes = users.Record(n);
    if (user_bytes == nullptr) return ReadFailed(kDatName, n);
    std::memcpy(user.bytes.data(), user_bytes, kUserRecordSize);
    entry = IndexRecord{};
    if (n <= entries) {
      const uint8_t* entry_bytes = index.Record(n);
      if (entry_bytes == nullptr) return ReadFailed(kIdxName, n);
      std::memcpy(entry.bytes.data(), entry_bytes, kIndexRecordSize);
    }
    if (req.allusers && IsDeleted(entry)) {
      ++skipped;
      continue;
    }
    if (where && !where->Matches(user.bytes, false)) {
      ++unmatched;
      continue;
    }
    if (std::optional<std::string> text = Preview(req, values, networks, n, user, entry)) {
      line(*text);
      ++changed;
    }
  }
  std::optional<int> counted;
  if (where) counted = unmatched;
  line(AllResultText(ChangeTense::kWouldChange, changed, skipped, counted));
  return {};
}
