/*
 * Checks index entries against the user records they partly repeat, either to mend one entry in
 * memory or to find the first record where the two files disagree.
 */
#include "userdb/verify.h"

#include <cstring>
#include <string_view>

#include "userdb/stretches.h"

bool MendEntry(IndexRecord& entry, const UserRecord& user, int n) {
  // Compared once, before any copying, so the return value tells whether the entry disagreed on
  // arrival; writing the mended entry is left to the caller.
  const EntryAgreement agrees = CompareEntry(entry.bytes, user.bytes, n);
  uint8_t* bytes = entry.bytes.data();
  const uint8_t* record = user.bytes.data();
  if (!agrees.recno) SetInt(entry.bytes, im::recno, n);
  if (!agrees.name) std::memcpy(bytes + im::name.offset, record + um::name.offset, im::name.width);
  if (!agrees.handle)
    std::memcpy(bytes + im::handle.offset, record + um::handle.offset, im::handle.width);
  return !agrees.all();
}

bool EntryAgrees(const IndexRecord& entry, const UserRecord& user, int n) {
  return CompareEntry(entry.bytes, user.bytes, n).all();
}

// Stops at the first mismatch or failed read: if records 3 and 7 disagree, the result is 3. A
// failed read gives 0 with a failed status, so check the status before the number.
ScanResult FindDiscrepancy(UserDatabase& db, int last, const std::function<void(int)>& progress) {
  StretchReader entries(db, StretchFiles::kEntries, kStretchBytes, 1, last);
  StretchReader users(db, StretchFiles::kUsers, kStretchBytes, 1, last);
  for (int n = 1; n <= last; ++n) {
    progress(n);
    const uint8_t* entry = entries.Entry(n);
    if (entry == nullptr) return {0, FailedAt(kIdxName, n, ChangeFault::kReadFailed)};
    const uint8_t* user = users.User(n);
    if (user == nullptr) return {0, FailedAt(kDatName, n, ChangeFault::kReadFailed)};
    if (!CompareEntry(std::span(entry, kIndexRecordSize), std::span(user, kUserRecordSize), n)
             .all())
      return {n, {}};
  }
  return {};
}
