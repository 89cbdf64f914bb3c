#include "userdb/verify.h"

#include <cstring>
#include <string_view>

namespace {
bool Agrees(const uint8_t* entry, const uint8_t* user, int n) {
  const int64_t recno = GetInt(std::span(entry, kIndexRecordSize), im::recno);
  if (recno != n) return false;
  if (std::memcmp(entry + im::name.offset, user + um::name.offset, im::name.width) != 0)
    return false;
  if (std::memcmp(entry + im::handle.offset, user + um::handle.offset, im::handle.width) == 0)
    return true;
  const char* handle = reinterpret_cast<const char*>(entry + im::handle.offset);
  return IsDeletedHandle(std::string_view(handle, im::handle.width));
}
}  // namespace

bool EntryAgrees(const IndexRecord& entry, const UserRecord& user, int n) {
  return Agrees(entry.bytes.data(), user.bytes.data(), n);
}

ScanResult FindDiscrepancy(UserDatabase& db, int last, const std::function<void(int)>& progress) {
  BlockReader entries(db.idx, kIndexRecordSize, last);
  BlockReader users(db.dat, kUserRecordSize, last);
  for (int n = 1; n <= last; ++n) {
    progress(n);
    const uint8_t* entry = entries.Record(n);
    if (entry == nullptr) return {0, FailedAt(kIdxName, n, ChangeFault::kReadFailed)};
    const uint8_t* user = users.Record(n);
    if (user == nullptr) return {0, FailedAt(kDatName, n, ChangeFault::kReadFailed)};
    if (!Agrees(entry, user, n)) return {n, {}};
  }
  return {};
}
